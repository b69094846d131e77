# One layer probe: builds PROBE (one line, #include "HEADER", compiled as
# TARGET is) in the build tree BUILD and checks that it compiles when
# COMPILES is yes, and otherwise fails because HEADER is not found.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${SOURCE}/${HEADER}")
  message(FATAL_ERROR "${HEADER} is not in the source tree, so this case shows nothing: "
                      "name another header of that folder in tests/layers/CMakeLists.txt")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${PROBE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

if(COMPILES)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile in ${TARGET}:\n${output}")
  endif()
  message(STATUS "${HEADER} compiles in ${TARGET}")
else()
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles in ${TARGET}, which may not use its folder")
  endif()
  string(REPLACE "." "\\." pattern "${HEADER}")
  # GCC: "x.h: No such file or directory"; clang: "'x.h' file not found".
  if(NOT output MATCHES "${pattern}'?:? (No such file or directory|file not found)")
    message(FATAL_ERROR "${HEADER} failed in ${TARGET} for another reason than its layer:\n"
                        "${output}")
  endif()
  message(STATUS "${HEADER} is not found in ${TARGET}")
endif()
