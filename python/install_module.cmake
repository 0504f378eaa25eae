# Run at install time: installs the package nolone, NOLONE_PYTHON_FILES (the extension module
# nolone._nolone, the package's Python files, its type stubs and py.typed), as the directory nolone/
# in the directory under CMAKE_INSTALL_PREFIX where NOLONE_PYTHON_EXECUTABLE finds packages:
#   Python's user base (~/.local)  lib/python3.X/site-packages, on its path with no setting
#   /usr/local                     lib/python3.X/dist-packages, on Debian's python3's path
#   any other prefix P             lib/python3/dist-packages, Debian's convention: put it on
#                                  PYTHONPATH, unless P is /usr
# Then it asks that python3, in the environment of the install, whether the directory is on its
# path, and says how to put it on PYTHONPATH only when it is not; and when another nolone comes
# first on the path, which one.
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND "${NOLONE_PYTHON_EXECUTABLE}" -c "import site, sys; print(site.getuserbase()); print('%d.%d' % sys.version_info[:2])"
  OUTPUT_VARIABLE python_answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NOLONE_PYTHON_EXECUTABLE} does not run: ${status}")
endif()
string(REPLACE "\n" ";" python_answer "${python_answer}")
list(GET python_answer 0 user_base)
list(GET python_answer 1 python_version)
file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
file(REAL_PATH "${user_base}" user_base)
if(prefix STREQUAL user_base)
  set(directory "${CMAKE_INSTALL_PREFIX}/lib/python${python_version}/site-packages")
elseif(prefix STREQUAL "/usr/local")
  set(directory "${CMAKE_INSTALL_PREFIX}/lib/python${python_version}/dist-packages")
else()
  set(directory "${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages")
endif()

# The module as installed before it was a package, a file nolone.*.so with its stubs nolone.pyi
# in the same directory, would only confuse: the package comes first there.
file(GLOB earlier_module "${directory}/nolone.*.so" "${directory}/nolone.pyi")
if(earlier_module)
  message(STATUS "Removing the module as installed before it was a package: ${earlier_module}")
  file(REMOVE ${earlier_module})
endif()
file(INSTALL DESTINATION "${directory}/nolone" TYPE FILE FILES ${NOLONE_PYTHON_FILES})

# Asked once the package is in place: Python puts the user base's site-packages on its path only
# when that directory exists, which a first install into ~/.local makes. The current directory,
# which `python3 -c` puts first, is left out: it is where the install runs, not where python3 is.
set(where_is_nolone [=[
import importlib.util, os, sys
directory = os.path.realpath(sys.argv[1])
sys.path[:] = [entry for entry in sys.path if entry]
print(any(os.path.realpath(entry) == directory for entry in sys.path))
found = importlib.util.find_spec("nolone")
print(os.path.realpath(found.origin) if found is not None and found.origin else "none")
]=])
execute_process(COMMAND "${NOLONE_PYTHON_EXECUTABLE}" -c "${where_is_nolone}" "${directory}"
                OUTPUT_VARIABLE python_answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
string(REPLACE "\n" ";" python_answer "${python_answer}")
list(LENGTH python_answer answers)
if(NOT status EQUAL 0 OR NOT answers EQUAL 2)
  message(WARNING "${NOLONE_PYTHON_EXECUTABLE} did not say where it finds nolone: ${status}")
  return()
endif()
list(GET python_answer 0 on_path)
list(GET python_answer 1 found)
file(REAL_PATH "${directory}/nolone/__init__.py" installed)
if(NOT on_path STREQUAL "True")
  message(STATUS "For ${NOLONE_PYTHON_EXECUTABLE} to find the package: "
                 "export PYTHONPATH=\"${directory}\${PYTHONPATH:+:\$PYTHONPATH}\"")
elseif(NOT found STREQUAL installed)
  message(STATUS "${NOLONE_PYTHON_EXECUTABLE} imports another nolone first, from ${found}: "
                 "remove it, or put \"${directory}\" ahead of it on PYTHONPATH")
endif()
