# Per-instruction-set compile flags, chosen by the file name suffix:
# Foo_AVX2.cpp gets the AVX2 flags and nothing else does, so a baseline
# path can never pick up an instruction the CPU may lack.
set(VX_ISA_FLAGS_SSE2     -msse2)
set(VX_ISA_FLAGS_SSE3     -msse3)
set(VX_ISA_FLAGS_SSSE3    -mssse3)
set(VX_ISA_FLAGS_SSE41    -msse4.1)
set(VX_ISA_FLAGS_SSE42    -msse4.2 -mpopcnt)
set(VX_ISA_FLAGS_AVX      -mavx)
set(VX_ISA_FLAGS_F16C     -mavx -mf16c)
set(VX_ISA_FLAGS_FMA      -mavx -mfma)
set(VX_ISA_FLAGS_AVX2     -mavx2)
set(VX_ISA_FLAGS_AVX2FMA  -mavx2 -mfma -mf16c)
set(VX_ISA_FLAGS_AVX512   -mavx512f -mavx2 -mfma -mf16c)
set(VX_ISA_FLAGS_AVX512BW -mavx512f -mavx512bw -mavx512vl -mavx512dq -mavx2 -mfma -mf16c)
# GCC 12's own AVX-512 headers start masked results from _mm512_undefined_*
# and then warn that the value may be used uninitialised.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VX_ISA_FLAGS_AVX512 -Wno-maybe-uninitialized -Wno-uninitialized)
  list(APPEND VX_ISA_FLAGS_AVX512BW -Wno-maybe-uninitialized -Wno-uninitialized)
endif()

# Applies the flags to every source of the list whose stem ends in _<ISA>.
function(vx_apply_isa_flags)
  foreach(src IN LISTS ARGN)
    get_filename_component(stem "${src}" NAME_WE)
    if(stem MATCHES "_(SSE2|SSE3|SSSE3|SSE41|SSE42|AVX|F16C|FMA|AVX2|AVX2FMA|AVX512|AVX512BW)$")
      set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "${VX_ISA_FLAGS_${CMAKE_MATCH_1}}")
    endif()
  endforeach()
endfunction()
