# Runs one benchmark program for a minimal time and fails when it failed or
# any of its benchmarks reported an error (SkipWithError leaves the exit
# status at 0). A build the processor cannot run is skipped, not failed:
# the same tree runs on machines with and without AVX-512.
#   cmake -DBENCH=<program> -DOUT=<json file> -P VxBenchSmoke.cmake
execute_process(
  COMMAND "${BENCH}" --benchmark_min_time=0.001 --benchmark_repetitions=1 --benchmark_format=json
          "--benchmark_out=${OUT}" --benchmark_out_format=json
  RESULT_VARIABLE rc
  OUTPUT_QUIET
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} failed (${rc}):\n${err}")
endif()
file(READ "${OUT}" json)
string(JSON count LENGTH "${json}" benchmarks)
if(count EQUAL 0)
  message(FATAL_ERROR "${BENCH} ran no benchmark")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" benchmarks ${i} name)
  string(JSON failed ERROR_VARIABLE none GET "${json}" benchmarks ${i} error_occurred)
  if(failed)
    string(JSON why ERROR_VARIABLE none GET "${json}" benchmarks ${i} error_message)
    if(NOT why STREQUAL "processor lacks the build's instruction set")
      message(FATAL_ERROR "${name}: ${why}")
    endif()
  endif()
endforeach()
