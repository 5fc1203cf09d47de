# Fails when a file of the shading-language compiler includes a header from outside the
# compiler's floor: the compiler's own headers (glsl/), the utilities (util/), the platform
# layer (os/), the generated GL headers (gl/), and the headers generated beside its sources.
# Usage: cmake -DCOMPILER_DIR=<src/glsl> -P check_compiler_includes.cmake
if(NOT IS_DIRECTORY "${COMPILER_DIR}")
  message(FATAL_ERROR "COMPILER_DIR is not a folder: ${COMPILER_DIR}")
endif()
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${COMPILER_DIR}/*.h" "${COMPILER_DIR}/*.cpp" "${COMPILER_DIR}/*.def"
  "${COMPILER_DIR}/*.y" "${COMPILER_DIR}/*.l")
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no compiler sources under ${COMPILER_DIR}")
endif()
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    if(header MATCHES "/" AND NOT header MATCHES "^(glsl|util|os|gl)/")
      file(RELATIVE_PATH where "${COMPILER_DIR}" "${source}")
      string(APPEND faults "\n  ${where}: ${header}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "the compiler includes headers from above its floor:${faults}")
endif()
message(STATUS "${count} compiler sources include only compiler, utility, platform and GL headers")
