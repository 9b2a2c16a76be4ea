// kelvo_testing_call_on_stack(f, image, bytes, ...): calls f with `bytes`
// bytes (a multiple of 16) copied from `image` as its stack arguments, and
// xmm0 as it came in. Long double arguments travel on the stack; copying
// them in C++ can send them through the x87 unit, which rewrites
// non-canonical encodings, so the tests that pass those exact bits call
// through here. What f returns (rax, rdx, xmm0, st0) comes back untouched.
        .text
        .globl  kelvo_testing_call_on_stack
        .type   kelvo_testing_call_on_stack, @function
kelvo_testing_call_on_stack:
        .cfi_startproc
        push    %rbp
        .cfi_def_cfa_offset 16
        .cfi_offset %rbp, -16
        mov     %rsp, %rbp
        .cfi_def_cfa_register %rbp
        sub     %rdx, %rsp
        and     $-16, %rsp
        mov     %rdi, %r11
        mov     %rsp, %rdi
        mov     %rdx, %rcx
        rep movsb
        call    *%r11
        leave
        .cfi_def_cfa %rsp, 8
        ret
        .cfi_endproc
        .size   kelvo_testing_call_on_stack, .-kelvo_testing_call_on_stack
        .section .note.GNU-stack, "", @progbits
