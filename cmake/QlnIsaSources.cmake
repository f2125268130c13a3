# Sources built for one instruction set beyond the x86-64 baseline: compiled
# with that set's flags, file by file, and defining `definition` for the
# target, so that the library offers the variant only where the compiler can
# target it. Elsewhere the file is left out and the definition stays unset;
# the run-time choice among the variants is CCpuFeatures'.
include(CheckCXXCompilerFlag)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
  set(QLN_X86_64 ON)
else()
  set(QLN_X86_64 OFF)
endif()

if(MSVC OR CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  set(QLN_AVX2_FLAGS /arch:AVX2)
  set(QLN_AVX512_FLAGS /arch:AVX512)
else()
  set(QLN_AVX2_FLAGS -mavx2 -mfma)
  set(QLN_AVX512_FLAGS -mavx2 -mfma -mavx512f -mavx512dq)
endif()

# Source files named *Avx2.cpp or *Avx512.cpp are such files; the library's
# glob leaves them to qln_isa_source.
set(QLN_ISA_SOURCE_PATTERN "Avx(2|512)\\.cpp$")

# qln_isa_source(<target> <file> <definition> <flags...>) adds <file> to
# <target> with <flags> and defines <definition> for the target's sources,
# where the compiler accepts the flags for this processor family.
function(qln_isa_source target file definition)
  set(flags ${ARGN})
  string(MAKE_C_IDENTIFIER "QLN_ACCEPTS_${definition}" check)
  if(QLN_X86_64)
    list(JOIN flags " " joined)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_compiler_flag("${joined}" ${check})
  endif()
  if(QLN_X86_64 AND ${check})
    target_sources(${target} PRIVATE ${file})
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                                                          "${flags}")
    target_compile_definitions(${target} PRIVATE ${definition})
  endif()
endfunction()
