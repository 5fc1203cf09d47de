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
#ifdef __cplusplus
}
#endif
