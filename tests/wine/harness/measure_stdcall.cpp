// SPDX-License-Identifier: BSD-3-Clause
// The stack-balance probe, in assembly because the compiler must not touch
// the stack pointer between the pushes and the call.
//   int32_t MeasureStdcall(const void *fn, int n, const uint32_t *args,
//                          int skew, uint32_t *result)  -- cdecl, i686
// Skews the stack by `skew` bytes, pushes the n arguments (last first),
// calls fn and gives esp after the call minus esp before the pushes.
asm(R"(
    .text
    .globl _MeasureStdcall
_MeasureStdcall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl 20(%ebp), %esp        /* skew */
    movl %esp, %edi            /* esp before the arguments; edi survives the call */
    movl 12(%ebp), %ecx        /* n */
    movl 16(%ebp), %edx        /* args */
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl 24(%ebp), %ecx
    movl %eax, (%ecx)          /* result */
    movl %esp, %eax
    subl %edi, %eax            /* drift */
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
