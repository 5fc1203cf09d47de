// wglinfo: loads the built library and prints what it offers.
//
// Usage: wglinfo [path-to-library]. Without a path it loads the library that was built
// beside it. As the window-system layer lands this grows into creating a window and a
// context and printing the GL and WGL strings.
#include <cstdio>
#include <cstring>
#include <string>

#include "os/os.h"

namespace {
const char *const kExports[] = {
#include "exports/exports.inc"
    nullptr,
};
}  // namespace

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : VORN_DEFAULT_LIBRARY;
    HMODULE lib = LoadLibraryA(path);
    if (lib == nullptr) {
        std::fprintf(stderr, "wglinfo: cannot load %s\n", path);
        return 1;
    }
    std::printf("library: %s\n", path);
    int total = 0, found = 0, gl = 0, wgl = 0, drv = 0;
    for (const char *const *name = kExports; *name != nullptr; ++name) {
        ++total;
        if (GetProcAddress(lib, *name) == nullptr) {
            std::printf("  missing: %s\n", *name);
            continue;
        }
        ++found;
        if (std::strncmp(*name, "wgl", 3) == 0) ++wgl;
        else if (std::strncmp(*name, "Drv", 3) == 0) ++drv;
        else ++gl;
    }
    std::printf("exported functions: %d of %d found\n", found, total);
    std::printf("  GL: %d\n  WGL: %d\n  driver (Drv): %d\n", gl, wgl, drv);
    FreeLibrary(lib);
    return found == total ? 0 : 1;
}
