// The calling convention of chains of short vector functions that run once per primitive or quad.
//
// The Windows x64 convention makes a callee save and restore xmm6-xmm15 before it uses them, so
// every out-of-line vector function of such a chain pays up to ten stores and ten loads per call.
// The System V convention leaves every vector register to the caller. A chain whose functions, and
// the pointers that call them, all carry OS_VECTOR_CALLS calls in the System V way throughout:
// only a function of the build's own convention that calls into the chain saves the registers (all
// ten, once per call it receives), so the chain is entered from functions called once per draw or
// batch. The Windows build states the stack alignment both conventions keep at a call for the
// libraries built VECTOR_CALLS (cmake/vorn.cmake): without that, MinGW GCC 12 realigns the frames
// of files that mix the two and stops with an internal error on some of them. On the host the
// build's convention is already System V and the marker adds nothing.
#pragma once

#if defined(_WIN32) && defined(__x86_64__)
#define OS_VECTOR_CALLS __attribute__((sysv_abi))
#else
#define OS_VECTOR_CALLS
#endif
