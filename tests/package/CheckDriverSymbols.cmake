# cmake -DFILES=<binaries;...> -P CheckDriverSymbols.cmake
# No binary defines or needs a global cu* or cl* driver symbol: the device
# stand-in reaches its driver entry points through tables only.
cmake_minimum_required(VERSION 3.25)
foreach(f IN LISTS FILES)
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "no binary at ${f}")
  endif()
  execute_process(COMMAND nm -C "${f}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm ${f} failed (${rc})")
  endif()
  string(REGEX MATCHALL "\n[0-9a-f ]+ [A-Za-z] (cu|cl)[A-Z][A-Za-z0-9_]*[^\n]*" found "\n${listing}")
  if(found)
    string(REPLACE ";" "" found "${found}")
    message(FATAL_ERROR "driver symbols in ${f}:${found}")
  endif()
  message(STATUS "${f}: no driver symbols")
endforeach()
