// The Windows services the system uses: the real ones on Windows, the project's own on the host.
//
// Every other file includes this header for Windows types and services and never asks
// which platform it is on. Besides the Windows interface it offers one portable helper,
// os_static_lock: a recursive lock that can be initialised statically on both platforms.
#pragma once

#if defined(_WIN32)
// Our own definitions of the WGL functions must not collide with dllimport declarations.
#ifndef _GDI32_
#define _GDI32_
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

struct os_static_lock {
    INIT_ONCE once;
    CRITICAL_SECTION cs;
};
#define OS_STATIC_LOCK_INIT {INIT_ONCE_STATIC_INIT, {}}
#define OS_PLATFORM_WINDOWS 1
#else
#include "os/os_host.h"
#define OS_PLATFORM_WINDOWS 0
#endif

#ifdef __cplusplus
extern "C" {
#endif
// Recursive, statically initialisable with OS_STATIC_LOCK_INIT; never destroyed.
void os_static_lock_enter(os_static_lock *lock);
void os_static_lock_leave(os_static_lock *lock);
// The run-time library's abort-behaviour flags (_WRITE_ABORT_MSG, _CALL_REPORTFAULT): sets
// the masked ones and returns the previous flags. A run-time library without them (the
// classic msvcrt.dll, whose abort starts no fault reporting) changes nothing and gives 0.
unsigned int os_set_abort_behavior(unsigned int flags, unsigned int mask);
#ifdef __cplusplus
}
#endif

// Marks a definition as exported from the library on the host. On Windows the generated
// module-definition file names the exports, so the marker adds nothing there.
#if OS_PLATFORM_WINDOWS
#define OS_EXPORT
#else
#define OS_EXPORT __attribute__((visibility("default")))
#endif

#include <stdint.h>
// A value that tells the calling thread from every other live thread, read without a call
// (the thread's own environment block on Windows, the thread pointer on the host).
static inline uintptr_t os_thread_marker(void) {
#if OS_PLATFORM_WINDOWS
    uintptr_t teb;  // the environment block's own address, at gs:0x30 on x86-64
    __asm__("movq %%gs:0x30, %0" : "=r"(teb));
    return teb;
#else
    return (uintptr_t)__builtin_thread_pointer();
#endif
}
