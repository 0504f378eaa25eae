# Run at install time: copies NOLONE_PYTHON_FILES (the module and its stubs) to the directory
# under CMAKE_INSTALL_PREFIX where NOLONE_PYTHON_EXECUTABLE finds modules:
#   Python's user base (~/.local)  lib/python3.X/site-packages, on its path with no setting
#   /usr/local                     lib/python3.X/dist-packages, on Debian's python3's path
#   any other prefix P             lib/python3/dist-packages, Debian's convention: put it on
#                                  PYTHONPATH, unless P is /usr
# and says how to put the directory on PYTHONPATH when the python3 would not look there.
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND "${NOLONE_PYTHON_EXECUTABLE}" -c
          "import site, sys; print(site.getuserbase()); print('%d.%d' % sys.version_info[:2]); print(*sys.path, sep=';')"
  OUTPUT_VARIABLE python_answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NOLONE_PYTHON_EXECUTABLE} does not run: ${status}")
endif()
string(REPLACE "\n" ";" python_answer "${python_answer}")
list(GET python_answer 0 user_base)
list(GET python_answer 1 python_version)
list(SUBLIST python_answer 2 -1 python_path)
file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
file(REAL_PATH "${user_base}" user_base)
if(prefix STREQUAL user_base)
  set(directory "lib/python${python_version}/site-packages")
elseif(prefix STREQUAL "/usr/local")
  set(directory "lib/python${python_version}/dist-packages")
else()
  set(directory "lib/python3/dist-packages")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${directory}" TYPE FILE FILES ${NOLONE_PYTHON_FILES})
if(NOT "${prefix}/${directory}" IN_LIST python_path AND NOT "${CMAKE_INSTALL_PREFIX}/${directory}" IN_LIST python_path)
  message(STATUS "For ${NOLONE_PYTHON_EXECUTABLE} to find the module: "
                 "export PYTHONPATH=\"${CMAKE_INSTALL_PREFIX}/${directory}\${PYTHONPATH:+:\$PYTHONPATH}\"")
endif()
