// The host's implementation of the Windows interface: types, constants and services.
//
// Written from what the system expects of each service. The simulated windows, device
// contexts and GDI are in os_host_window.cpp; test hooks live in os/os_testing.h.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define VOID void
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// The widths follow Windows, not the host: LONG and DWORD have 32 bits, although long has 64 on
// x86-64 Linux. Using long here would change structure layouts and wrap-around.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
// The _PTR types are as wide as a pointer and can carry one in an integer; LONG and DWORD would
// cut it in half on a 64-bit host.
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef size_t SIZE_T;
typedef char CHAR;
typedef unsigned short USHORT;
typedef float FLOAT;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD COLORREF;
typedef void *HANDLE;
// Each handle kind points to its own incomplete structure, so the compiler rejects a device
// context where a window is expected. HMODULE and HINSTANCE are one type, as on Windows.
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HGLRC__ *HGLRC;
typedef struct HENHMETAFILE__ *HENHMETAFILE;
// Only a placeholder signature: the caller must convert the pointer to the function's real type
// before calling it.
typedef INT_PTR (WINAPI *FARPROC)(void);
typedef INT_PTR (WINAPI *PROC)(void);

typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT, *LPRECT;

typedef struct tagPOINT {
    LONG x, y;
} POINT, *LPPOINT;

// Both views share the same eight bytes. On a little-endian machine QuadPart 0x100000002 reads as
// HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct _MEMORYSTATUSEX {
    // Set by the caller to the size of the structure before GlobalMemoryStatusEx, which refuses
    // any other value.
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// The field order and widths are those of Windows and leave no padding: 8 bytes, then 20 single
// bytes, then 12, which makes 40 in all. Callers put that size into nSize.
typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    // The position of the component's lowest bit: 8 red bits with shift 16 occupy bits 16 to 23 of
    // a pixel.
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

// Matches PIXELFORMATDESCRIPTOR up to cAuxBuffers, then differs: the plane number follows, and one
// colour takes the place of the three masks, so the size is 32 bytes. The two cannot stand in for
// each other.
typedef struct tagLAYERPLANEDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerPlane;
    BYTE bReserved;
    COLORREF crTransparent;
} LAYERPLANEDESCRIPTOR, *LPLAYERPLANEDESCRIPTOR;

typedef struct _POINTFLOAT {
    FLOAT x, y;
} POINTFLOAT;

typedef struct _GLYPHMETRICSFLOAT {
    FLOAT gmfBlackBoxX;
    FLOAT gmfBlackBoxY;
    POINTFLOAT gmfptGlyphOrigin;
    // How far the origin moves on to the next glyph, which is separate from the extent of the
    // black box above.
    FLOAT gmfCellIncX;
    FLOAT gmfCellIncY;
} GLYPHMETRICSFLOAT, *LPGLYPHMETRICSFLOAT;

// Recursive like the Windows critical section.
typedef struct _CRITICAL_SECTION {
    // A pthread mutex must not be copied or moved once initialised, so the same holds for the
    // whole structure.
    pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

// The static initialiser below already makes the mutex recursive, so no first-use step is needed
// before os_static_lock_enter.
struct os_static_lock {
    pthread_mutex_t mutex;
};
#define OS_STATIC_LOCK_INIT {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}


// ---- windows, device contexts, hooks and GDI -------------------------------

typedef uintptr_t WPARAM;
// Signed, while WPARAM is unsigned; both are pointer-sized because messages pass structure
// addresses through them.
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef struct HHOOK__ *HHOOK;
typedef struct HCURSOR__ *HCURSOR;
typedef struct HICON__ *HICON;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HMENU__ *HMENU;
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK *HOOKPROC)(int, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

// What a WH_CALLWNDPROC hook receives through its own lParam. The members stand in the reverse of
// the window procedure's parameter order, so fill them by name.
typedef struct tagCWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
} CWPSTRUCT;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    // SWP_ bits. SWP_NOSIZE and SWP_NOMOVE say that cx and cy, or x and y, are to be ignored.
    UINT flags;
} WINDOWPOS;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // The sign carries the row order: positive means the bottom row comes first in memory,
    // negative the top row.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    // Blue comes first in memory, so a little-endian 32-bit read gives 0x00RRGGBB when the
    // reserved byte is 0.
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of varying length; a 32-bit BI_RGB image needs no entries in it.
    RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct _WGLSWAP {
    HDC hdc;
    UINT uiFlags;
} WGLSWAP;

typedef struct tagTHREADENTRY32 {
    // Must hold the size of the structure before Thread32First is called.
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ThreadID;
    DWORD th32OwnerProcessID;
    LONG tpBasePri;
    LONG tpDeltaPri;
    DWORD dwFlags;
} THREADENTRY32;

// Packs a 16-bit number into a pointer: 32512 becomes the address 0x7F00. Such a name must be
// recognised by its value and never read as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// All bits set, not null, so a null test does not detect a failed CreateToolhelp32Snapshot.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define CW_USEDEFAULT ((int)0x80000000)
#define HC_ACTION 0
#define WH_CALLWNDPROC 4
#define WM_DESTROY 0x0002
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGED 0x0047
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_SHOWWINDOW 0x0040
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
// Includes the WS_BORDER bit, so a test for a caption must compare both bits, not just look for a
// non-zero result.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
// Combines to 0x80880000; it has no caption, since only one of the two WS_CAPTION bits is set.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define COLOR_BTNFACE 15
#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u
#define TH32CS_SNAPTHREAD 0x00000004

// The pixel types and PFD_MAIN_PLANE are plain values, not bits: zero cannot be found with a mask,
// so compare for equality.
#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_NEED_PALETTE 0x00000080
#define PFD_NEED_SYSTEM_PALETTE 0x00000100
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_SWAP_COPY 0x00000400
#define PFD_SUPPORT_COMPOSITION 0x00008000
// The two DONTCARE bits are for requests: they say that either answer will do, and are separate
// from the bits that ask for the feature.
#define PFD_DOUBLEBUFFER_DONTCARE 0x40000000
#define PFD_STEREO_DONTCARE 0x80000000

// The error numbers equal those of Windows, so code that compares or reports them behaves alike on
// both platforms.
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_BUSY 170
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_NO_SYSTEM_RESOURCES 1450
#define ERROR_INVALID_PIXEL_FORMAT 2000

// Index 0 is a valid slot, so a failed TlsAlloc must be detected with this value and not with
// zero.
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
#define INFINITE ((DWORD)0xFFFFFFFF)
// Counts the terminating NUL, which leaves 259 characters for the path itself.
#define MAX_PATH 260

// Bits that may be combined. The host's VirtualAlloc insists on MEM_COMMIT, and its VirtualFree
// accepts MEM_RELEASE alone.
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
// Alternatives, not bits to be combined: the host maps each value as a whole and refuses a mixture
// such as 0x06.
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

#define ERROR_SUCCESS 0
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NO_MORE_ITEMS 259

#ifdef __cplusplus
extern "C" {
#endif

// Thread-local storage.
DWORD TlsAlloc(void);
// Null for an empty slot as well as for a bad index; only the latter leaves an error in
// GetLastError.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
BOOL TlsFree(DWORD index);

// Critical sections.
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
// Does not wait: false means that another thread owns the section.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Interlocked operations: sequentially consistent, results as on Windows.
LONG InterlockedIncrement(LONG volatile *target);
LONG InterlockedDecrement(LONG volatile *target);
LONG InterlockedExchange(LONG volatile *target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile *target, LONG value);
// Returns the value found in the target; the exchange took place exactly when that equals
// comparand.
LONG InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand);
void *InterlockedExchangePointer(void *volatile *target, void *value);
void *InterlockedCompareExchangePointer(void *volatile *target, void *exchange, void *comparand);

// Threads, time and memory.
DWORD GetCurrentThreadId(void);
BOOL SwitchToThread(void);
void Sleep(DWORD milliseconds);
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
DWORD GetLastError(void);
void SetLastError(DWORD error);

// Process and debugger.
void OutputDebugStringA(LPCSTR text);
HWND GetConsoleWindow(void);
BOOL IsDebuggerPresent(void);
UINT SetErrorMode(UINT mode);

// Modules.
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Each successful LoadLibraryA needs one call. False means an unknown handle or a fake with no
// reference left.
BOOL FreeLibrary(HMODULE module);
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// The module that contains an address (FROM_ADDRESS with name taken as an address); the
// host has only the process itself, so every address answers the process module.
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *module);
// A result greater than or equal to size means the buffer was too small and was left unwritten.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);


// Windows and window classes. Messages are delivered at once, on the calling thread, first
// through the call-window-procedure hooks of the window's owner thread, then to the window
// procedure.
ATOM RegisterClassA(const WNDCLASSA *wc);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL DestroyWindow(HWND hwnd);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);

// Per-thread hooks (only WH_CALLWNDPROC).
HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// Device contexts: one per window, kept for the window's life.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
int GetPixelFormat(HDC hdc);
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR *pfd);
// 32-bit uncompressed images only; the window's surface receives the clipped rectangle.
int StretchDIBits(HDC hdc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                  int y_src, int src_width, int src_height, const void *bits, const BITMAPINFO *info,
                  UINT usage, DWORD rop);

// Thread snapshots: the threads of this process.
DWORD GetCurrentProcessId(void);
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
BOOL Thread32First(HANDLE snapshot, THREADENTRY32 *entry);
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32 *entry);
BOOL CloseHandle(HANDLE handle);

// Pages, executable ones among them.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// Takes the base address from VirtualAlloc, with size 0 and MEM_RELEASE; parts of an allocation
// cannot be released.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
// Changes the protection of whole pages of one allocation; the old one goes to *old.
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protect, DWORD *old);

// The C run-time library's aligned heap (blocks freed only by _aligned_free) and its
// error-report settings.
#define _OUT_TO_DEFAULT 0
#define _OUT_TO_STDERR 1
#define _OUT_TO_MSGBOX 2
#define _WRITE_ABORT_MSG 0x1
#define _CALL_REPORTFAULT 0x2
void *_aligned_malloc(size_t size, size_t alignment);
// May move the block. Null acts as _aligned_malloc and size 0 frees the block and gives null; if
// memory runs out, the result is null and the old block remains.
void *_aligned_realloc(void *block, size_t size, size_t alignment);
void _aligned_free(void *block);
int _set_error_mode(int mode);

#ifdef __cplusplus
}
#endif
