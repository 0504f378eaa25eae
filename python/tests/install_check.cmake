# Installs the build three times and checks that Debian's python3 imports the package nolone from
# each place, its extension, type stubs and census in it, and that the install tells to set
# PYTHONPATH exactly where python3 would not find the package otherwise: under a prefix P, from
# P/lib/python3/dist-packages on PYTHONPATH (no advice) or not (advice); under Python's user base
# (~/.local, here a new scratch one), with no path at all (no advice), the module as installed
# before it was a package removed there.
# Run as: cmake -DBUILD_DIR=<build tree> -DSCRATCH=<scratch directory> -DPYTHON=<python3> -P install_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(ENV{PYTHONPATH} "")
set(ENV{PYTHONUSERBASE} "${SCRATCH}/user-base")

# install(PREFIX DIRECTORY ADVICE): installs under PREFIX, checks that the package is in
# PREFIX/DIRECTORY/nolone, and that the install told to put PREFIX/DIRECTORY on PYTHONPATH when
# ADVICE is true, and did not otherwise.
function(install prefix directory advice)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${status}")
  endif()
  set(package "${prefix}/${directory}/nolone")
  file(GLOB module "${package}/_nolone.*.so")
  foreach(file __init__.py __init__.pyi py.typed census.py)
    if(NOT module OR NOT EXISTS "${package}/${file}")
      message(FATAL_ERROR "the extension module and ${file} are not both in ${package}")
    endif()
  endforeach()
  string(FIND "${output}" "export PYTHONPATH=\"${prefix}/${directory}\${PYTHONPATH:+" advice_at)
  string(FIND "${output}" "PYTHONPATH" any_advice_at)
  if(advice AND advice_at EQUAL -1)
    message(FATAL_ERROR "installing under ${prefix} did not tell to put ${prefix}/${directory} on PYTHONPATH:\n${output}")
  elseif(NOT advice AND NOT any_advice_at EQUAL -1)
    message(FATAL_ERROR "installing under ${prefix} told to set PYTHONPATH where python3 needs nothing:\n${output}")
  endif()
endfunction()

# imports(DIRECTORY): python3, in the environment as set, imports the package from DIRECTORY/nolone,
# counts with it, and runs its census's command.
function(imports directory)
  execute_process(
    COMMAND "${PYTHON}" -c "import nolone; print(nolone.__file__); print(nolone.counts([(1, 2), (2, 3), (3, 4)]))"
    WORKING_DIRECTORY "${SCRATCH}" OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "${directory}/nolone/__init__.py\n[1, 0, 3, 2, 1]\n")
    message(FATAL_ERROR "python3 does not import the package installed in ${directory}: ${output}${errors}")
  endif()
  execute_process(COMMAND "${PYTHON}" -m nolone.census --help WORKING_DIRECTORY "${SCRATCH}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT output MATCHES "usage: python3 -m nolone.census")
    message(FATAL_ERROR "python3 -m nolone.census --help fails from ${directory}: ${output}${errors}")
  endif()
endfunction()

set(ENV{PYTHONNOUSERSITE} 1)
install("${SCRATCH}/elsewhere" lib/python3/dist-packages TRUE)
set(ENV{PYTHONPATH} "${SCRATCH}/prefix/lib/python3/dist-packages")
install("${SCRATCH}/prefix" lib/python3/dist-packages FALSE)
imports("${SCRATCH}/prefix/lib/python3/dist-packages")

unset(ENV{PYTHONNOUSERSITE})
set(ENV{PYTHONPATH} "")
execute_process(COMMAND "${PYTHON}" -c "import sys; print('%d.%d' % sys.version_info[:2], end='')"
                OUTPUT_VARIABLE version)
set(site "${SCRATCH}/user-base/lib/python${version}/site-packages")
if(EXISTS "${site}")
  message(FATAL_ERROR "${site} is there before the first install into it")
endif()
install("${SCRATCH}/user-base" "lib/python${version}/site-packages" FALSE)
file(WRITE "${site}/nolone.cpython-0-x86_64-linux-gnu.so" "")
file(WRITE "${site}/nolone.pyi" "")
install("${SCRATCH}/user-base" "lib/python${version}/site-packages" FALSE)
if(EXISTS "${site}/nolone.cpython-0-x86_64-linux-gnu.so" OR EXISTS "${site}/nolone.pyi")
  message(FATAL_ERROR "the module as installed before it was a package is still in ${site}")
endif()
imports("${site}")
