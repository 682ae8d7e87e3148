# cmake -DCXX=<compiler> -DSOURCE_DIR=<tree> -DLIB=<libtintora.so> -DWORK=<dir>
#       -DNAMESPACE=<this version's namespace> -DOTHER=<another version's> -P CheckVersionedLink.cmake
# The host built as it ships links, runs and imports its symbols from
# NAMESPACE; built with OTHER as the namespace it fails to link, naming the
# versioned symbol it could not find.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(libdir "${LIB}" DIRECTORY)
set(host "${SOURCE_DIR}/tests/package/versioned_host.cpp")

function(build ns out)
  execute_process(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -I "${SOURCE_DIR}" -DVX_NAMESPACE=${ns} "${host}" "${LIB}"
                          "-Wl,-rpath,${libdir}" -o "${WORK}/host_${ns}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out}_rc ${rc} PARENT_SCOPE)
  set(${out}_text "${text}" PARENT_SCOPE)
endfunction()

build(${NAMESPACE} same)
if(NOT same_rc EQUAL 0)
  message(FATAL_ERROR "the host of this version does not link:\n${same_text}")
endif()
execute_process(COMMAND "${WORK}/host_${NAMESPACE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host of this version ran with ${rc}")
endif()
execute_process(COMMAND nm -C -u "${WORK}/host_${NAMESPACE}" OUTPUT_VARIABLE imports)
string(REGEX MATCH "[^\n]*${NAMESPACE}::FloatToHalf[^\n]*" imported "${imports}")
if(NOT imported)
  message(FATAL_ERROR "the host imports no ${NAMESPACE}::FloatToHalf:\n${imports}")
endif()
string(STRIP "${imported}" imported)
message(STATUS "host of this version imports: ${imported}")

build(${OTHER} other)
if(other_rc EQUAL 0)
  message(FATAL_ERROR "a host built for ${OTHER} linked against the library of ${NAMESPACE}")
endif()
string(REGEX MATCH "undefined reference to [^\n]*${OTHER}::FloatToHalf[^\n]*" refused "${other_text}")
if(NOT refused)
  message(FATAL_ERROR "a host built for ${OTHER} failed to link, but not on the versioned symbol:\n${other_text}")
endif()
message(STATUS "host of ${OTHER}: ${refused}")
