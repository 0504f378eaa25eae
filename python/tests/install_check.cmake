# Installs the build twice and checks that Debian's python3 imports the module from each place
# with the stubs beside it: under a prefix P, from P/lib/python3/dist-packages on PYTHONPATH;
# under Python's user base (~/.local, here a scratch one), with no path at all.
# Run as: cmake -DBUILD_DIR=<build tree> -DSCRATCH=<scratch directory> -DPYTHON=<python3> -P install_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(ENV{PYTHONPATH} "")
set(ENV{PYTHONUSERBASE} "${SCRATCH}/user-base")

# install_and_import(PREFIX DIRECTORY): installs under PREFIX, checks that the module and its
# stubs are in PREFIX/DIRECTORY, and that python3, in the environment as set, imports it there.
function(install_and_import prefix directory)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${status}")
  endif()
  file(GLOB module "${prefix}/${directory}/nolone.*.so")
  if(NOT module OR NOT EXISTS "${prefix}/${directory}/nolone.pyi")
    message(FATAL_ERROR "the module and its stubs are not in ${prefix}/${directory}")
  endif()
  execute_process(
    COMMAND "${PYTHON}" -c "import nolone; print(nolone.__file__); print(nolone.counts([(1, 2), (2, 3), (3, 4)]))"
    WORKING_DIRECTORY "${SCRATCH}" OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "${module}\n[1, 0, 3, 2, 1]\n")
    message(FATAL_ERROR "python3 does not import the module installed in ${prefix}/${directory}: ${output}${errors}")
  endif()
endfunction()

set(ENV{PYTHONNOUSERSITE} 1)
set(ENV{PYTHONPATH} "${SCRATCH}/prefix/lib/python3/dist-packages")
install_and_import("${SCRATCH}/prefix" lib/python3/dist-packages)

unset(ENV{PYTHONNOUSERSITE})
set(ENV{PYTHONPATH} "")
execute_process(COMMAND "${PYTHON}" -c "import sys; print('%d.%d' % sys.version_info[:2], end='')"
                OUTPUT_VARIABLE version)
install_and_import("${SCRATCH}/user-base" "lib/python${version}/site-packages")
