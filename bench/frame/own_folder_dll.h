// The bench programs of the Windows build load opengl32.dll from their own folder, where the
// Wine runners put the DLL under test.
#pragma once
#if defined(_WIN32)
#include <string.h>

#include "os/os.h"

// The opengl32.dll beside the running program, or null; *path names the file looked for.
inline HMODULE bench_load_own_opengl32(char (&path)[MAX_PATH]) {
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') --n;
    path[n] = 0;
    strncat(path, "opengl32.dll", MAX_PATH - strlen(path) - 1);
    return LoadLibraryA(path);
}
#endif
