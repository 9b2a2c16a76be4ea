# Writes a C++ source of N small functions and a table of their addresses,
# for the peak-memory measurement: generate_many_functions.py OUTPUT N
import sys
n = int(sys.argv[2])
with open(sys.argv[1], 'w') as f:
    f.write('// Generated: %d functions for the peak-memory measurement.\n' % n)
    f.write('extern "C" int (*const many_functions[])(int);\n')
    for i in range(n):
        f.write('__attribute__((noinline)) int many_function_%d(int x) { asm volatile("" : "+r"(x)); return x * %d + %d; }\n' % (i, i % 7 + 2, i))
    f.write('extern "C" int (*const many_functions[])(int) = {\n')
    for i in range(n):
        f.write('    many_function_%d,\n' % i)
    f.write('};\n')
