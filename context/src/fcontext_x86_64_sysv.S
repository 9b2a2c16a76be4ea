/* make_fcontext and jump_fcontext for x86-64 System V. A suspended context is
   the address of a 64-byte record on its own stack; nothing else is kept, so
   a switch touches only the registers the calling convention preserves. */

/* The record a suspended context leaves at its stack pointer:
     0x00  MXCSR (4 bytes), x87 control word (2 bytes), 2 bytes unused
     0x08  r12    0x10  r13    0x18  r14    0x20  r15
     0x28  rbx    0x30  rbp
     0x38  where to resume (the return address of jump_fcontext)
   A new context gets the same record with the entry stub as resume address,
   the context function in r12 and a zero rbp, so that frame-pointer walkers
   also find the end of the chain. */
#define FRAME_FPU   0x00
#define FRAME_R12   0x08
#define FRAME_R13   0x10
#define FRAME_R14   0x18
#define FRAME_R15   0x20
#define FRAME_RBX   0x28
#define FRAME_RBP   0x30
#define FRAME_RIP   0x38
#define FRAME_SIZE  0x40

    .text

/* transfer_t jump_fcontext(fcontext_t to [rdi], void* data [rsi])
   returns { the jumper's state [rax], data [rdx] } on the resumed side. */
    .globl  jump_fcontext
    .type   jump_fcontext, @function
    .align  16
jump_fcontext:
    .cfi_startproc
    /* The return address already sits on top: the record ends with it. */
    leaq    -(FRAME_SIZE - 8)(%rsp), %rsp
    .cfi_adjust_cfa_offset FRAME_SIZE - 8
    stmxcsr FRAME_FPU(%rsp)
    fnstcw  FRAME_FPU + 4(%rsp)
    movq    %r12, FRAME_R12(%rsp)
    movq    %r13, FRAME_R13(%rsp)
    movq    %r14, FRAME_R14(%rsp)
    movq    %r15, FRAME_R15(%rsp)
    movq    %rbx, FRAME_RBX(%rsp)
    movq    %rbp, FRAME_RBP(%rsp)
    /* From here to the end the rules below hold on either stack: the record
       at rsp is first ours, then, after the switch, that of the context we
       resume, whose slots hold exactly what its caller expects. */
    .cfi_rel_offset %r12, FRAME_R12
    .cfi_rel_offset %r13, FRAME_R13
    .cfi_rel_offset %r14, FRAME_R14
    .cfi_rel_offset %r15, FRAME_R15
    .cfi_rel_offset %rbx, FRAME_RBX
    .cfi_rel_offset %rbp, FRAME_RBP

    movq    %rsp, %rax              /* our suspended state */
    movq    %rdi, %rsp              /* the switch */

    ldmxcsr FRAME_FPU(%rsp)
    fldcw   FRAME_FPU + 4(%rsp)
    movq    FRAME_R12(%rsp), %r12
    movq    FRAME_R13(%rsp), %r13
    movq    FRAME_R14(%rsp), %r14
    movq    FRAME_R15(%rsp), %r15
    movq    FRAME_RBX(%rsp), %rbx
    movq    FRAME_RBP(%rsp), %rbp
    movq    FRAME_RIP(%rsp), %r8
    leaq    FRAME_SIZE(%rsp), %rsp
    /* The resume address stays just below rsp, inside the red zone that
       signal delivery leaves alone, so the default rule rip = [CFA - 8]
       still holds with CFA = rsp. */
    .cfi_def_cfa_offset 0
    .cfi_restore %r12
    .cfi_restore %r13
    .cfi_restore %r14
    .cfi_restore %r15
    .cfi_restore %rbx
    .cfi_restore %rbp

    /* A resumed jump_fcontext returns the transfer record in rax:rdx; a new
       context receives it as the argument of its function in rdi:rsi. */
    movq    %rsi, %rdx
    movq    %rax, %rdi
    jmp     *%r8
    .cfi_endproc
    .size   jump_fcontext, .-jump_fcontext

/* fcontext_t make_fcontext(void* sp [rdi], size_t size [rsi], void (*fn)(transfer_t) [rdx])
   sp is the highest address of the stack; size is not needed to lay out the
   record, which sits right below the 16-byte aligned top. */
    .globl  make_fcontext
    .type   make_fcontext, @function
    .align  16
make_fcontext:
    .cfi_startproc
    movq    %rdi, %rax
    andq    $-16, %rax
    /* After the first jump pops the record, rsp is this aligned top, so the
       call in the entry stub gives fn the alignment of an ordinary call. */
    leaq    -FRAME_SIZE(%rax), %rax
    /* A new context starts with the floating-point modes of its creator. */
    stmxcsr FRAME_FPU(%rax)
    fnstcw  FRAME_FPU + 4(%rax)
    movw    $0, FRAME_FPU + 6(%rax)
    movq    %rdx, FRAME_R12(%rax)
    xorl    %ecx, %ecx
    movq    %rcx, FRAME_R13(%rax)
    movq    %rcx, FRAME_R14(%rax)
    movq    %rcx, FRAME_R15(%rax)
    movq    %rcx, FRAME_RBX(%rax)
    movq    %rcx, FRAME_RBP(%rax)
    leaq    kelvo_context_entry(%rip), %rcx
    movq    %rcx, FRAME_RIP(%rax)
    ret
    .cfi_endproc
    .size   make_fcontext, .-make_fcontext

/* The bottom frame of every context: entered by the first jump with the
   transfer record in rdi:rsi and fn in r12. Its return address is marked
   undefined, which unwinders and debuggers read as the outermost frame. */
    .type   kelvo_context_entry, @function
    .align  16
kelvo_context_entry:
    .cfi_startproc
    .cfi_undefined %rip
    call    *%r12
    /* fn returned: no context is left to resume, so end the process. */
    xorl    %edi, %edi
    call    _exit@PLT
    hlt
    .cfi_endproc
    .size   kelvo_context_entry, .-kelvo_context_entry

    .section .note.GNU-stack, "", @progbits
