# Project-wide compile settings and the helpers every folder uses.

# Many conversions are specified bit-exactly: no contraction into FMA, no fast-math.
set(VORN_COMMON_FLAGS -ffp-contract=off -fno-fast-math -fno-strict-aliasing)
set(VORN_WARNING_FLAGS -Wall -Wextra -Werror -Wno-unused-parameter
    -Wno-cast-function-type)  # procedure addresses cross function types by design

if(WIN32)
  # Same formatted text on both builds, and no dependency on the compiler runtime DLLs.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The Windows x64 ABI keeps the stack 16-byte aligned, and this compiler does not realign
  # it for 32-byte spills of the functions compiled for AVX2: the assembler writes every
  # aligned vector move as an unaligned one, so such a spill cannot fault.
  add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()

# The libraries whose chains of vector functions call in the System V way (OS_VECTOR_CALLS)
# between files (vorn_library's VECTOR_CALLS). Both conventions call with the stack 16-byte
# aligned. Stated to the compiler, a file that mixes them keeps plain frames: without it MinGW
# GCC 12 realigns the stack of such files' functions (a frame pointer and an and of the stack
# pointer each), and stops with an internal error on some of those frames.
if(WIN32)
  set(VORN_VECTOR_CALLS_FLAGS -mincoming-stack-boundary=4)
else()
  set(VORN_VECTOR_CALLS_FLAGS "")
endif()

# VORN_SANITIZE=ON: address and undefined-behaviour sanitizers; VORN_SANITIZE=thread: the
# thread sanitizer (it cannot be combined with the address sanitizer).
if(VORN_SANITIZE STREQUAL "thread" AND NOT WIN32)
  set(VORN_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${VORN_SAN_FLAGS})
  # GCC warns that the sanitizer does not model fences; each fence of the dispatch is
  # followed by an acquire load, which it does model.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
  add_link_options(${VORN_SAN_FLAGS})
elseif(VORN_SANITIZE AND NOT WIN32)
  set(VORN_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                     -fno-omit-frame-pointer)
  add_compile_options(${VORN_SAN_FLAGS})
  add_link_options(${VORN_SAN_FLAGS})
endif()
# Every sanitized test program links the whole stack with its debug information; compressed,
# a sanitized tree takes a third less disk, and the sanitizers' reports still name lines.
if(VORN_SANITIZE AND NOT WIN32)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Subsystem libraries register here; opengl32 links all of them whole.
define_property(GLOBAL PROPERTY VORN_LIBRARIES
  BRIEF_DOCS "Subsystem libraries linked into opengl32" FULL_DOCS "-")
set_property(GLOBAL PROPERTY VORN_LIBRARIES "")

# Code placement of the libraries whose functions run per vertex, triangle, span or pixel
# (vorn_library's LINE_ALIGNED). In the DLL every object is linked into one image, so where a
# function falls within its 64-byte line follows from the size of all the code placed before it:
# the same instructions of the set-up, scan and depth runs measured up to 9% slower when unrelated
# code elsewhere grew. The Windows build starts each function of those libraries on a line, so
# the position of its loops and branch targets within lines depends on its own code only. The
# host build keeps the compiler's default alignment.
if(WIN32)
  set(VORN_LINE_ALIGNED_FLAGS -falign-functions=64)
else()
  set(VORN_LINE_ALIGNED_FLAGS "")
endif()

# vorn_library(<name> [LINE_ALIGNED] [VECTOR_CALLS] SOURCES ... [DEPS ...] [GENERATED ...])
# A static library for one subsystem folder, with the project's flags; LINE_ALIGNED: the
# per-pixel placement above; VECTOR_CALLS: the stack alignment statement above.
function(vorn_library name)
  cmake_parse_arguments(ARG "LINE_ALIGNED;VECTOR_CALLS" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VORN_COMMON_FLAGS} ${VORN_WARNING_FLAGS})
  if(ARG_LINE_ALIGNED)
    target_compile_options(${name} PRIVATE ${VORN_LINE_ALIGNED_FLAGS})
  endif()
  if(ARG_VECTOR_CALLS)
    target_compile_options(${name} PRIVATE ${VORN_VECTOR_CALLS_FLAGS})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${VORN_GEN_DIR})
  target_link_libraries(${name} PUBLIC vorn_glheaders ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VORN_LIBRARIES ${name})
endfunction()

# vorn_executable(<name> SOURCES ... [DEPS ...]): a program built with the project's flags.
function(vorn_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VORN_COMMON_FLAGS} ${VORN_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${VORN_GEN_DIR})
  target_link_libraries(${name} PRIVATE vorn_glheaders ${ARG_DEPS})
endfunction()

# vorn_test(<name> SOURCES ... [DEPS ...]): a GoogleTest program registered with CTest.
function(vorn_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  vorn_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
