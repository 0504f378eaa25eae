# Installs the build into a scratch prefix, checks that the tool and its manual land in place,
# and builds a program outside the project against the installed library with find_package.
# Run as: cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DCONSUMER=<its source>
#         -DCXX=<compiler> -DCXX_FLAGS=<flags> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/nolone share/man/man1/nolone.1 include/nolone/nolone.hpp)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/nolone" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^nolone ")
  message(FATAL_ERROR "the installed nolone does not run: ${status} ${version}")
endif()

# The consumer is built with the build's compiler and flags: a sanitized library needs its runtime.
set(consumer_build "${PREFIX}-consumer")
file(REMOVE_RECURSE "${consumer_build}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${consumer_build}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                        "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the consumer does not configure against the installed package:\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${consumer_build}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the consumer does not build against the installed library:\n${output}")
endif()
execute_process(COMMAND "${consumer_build}/app" OUTPUT_VARIABLE counts RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT counts STREQUAL "1 0 3 2 1 118264581564861424 1.0.0\n")
  message(FATAL_ERROR "the consumer counted wrong: ${status} '${counts}'")
endif()
