# cmake -DCMAKE=<cmake> -DCXX=<compiler> -DSOURCE_DIR=<tree> -DBUILD=<build dir> -DWORK=<dir>
#       -DDATADIR=<data dir> -DLIBDIR=<library dir> -P CheckInstalledTemplates.cmake
# Installs the package into WORK, builds a host against the installed
# headers and library, and runs it from another folder: with no template
# folder set, the library finds the installed templates (not the tree's).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE}" --install "${BUILD}" --prefix "${WORK}/prefix" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(templates "${WORK}/prefix/${DATADIR}/tintora/templates")
foreach(f "Base/QUORAN.Primary.vxtp" "Korvane Color/KvColor.BasicCorrection3.vxtp" "Effects/Technicolor3Strip.cube")
  if(NOT EXISTS "${templates}/${f}")
    message(FATAL_ERROR "not installed: ${templates}/${f}")
  endif()
endforeach()
set(libdir "${WORK}/prefix/${LIBDIR}")
file(MAKE_DIRECTORY "${WORK}/run")
execute_process(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -I "${WORK}/prefix/include/tintora" "${SOURCE_DIR}/tests/package/templates_host.cpp"
                        -L "${libdir}" -ltintora "-Wl,-rpath,${libdir}" -o "${WORK}/run/host"
                RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host does not build:\n${text}")
endif()
# The folder as the library reaches it: from its own folder.
file(RELATIVE_PATH up "/${LIBDIR}" "/${DATADIR}/tintora/templates")
execute_process(COMMAND "${WORK}/run/host" "${libdir}/${up}" WORKING_DIRECTORY "${WORK}/run" RESULT_VARIABLE rc OUTPUT_VARIABLE text
                ERROR_VARIABLE text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host did not find the installed templates (${rc}):\n${text}")
endif()
message(STATUS "${text}")
