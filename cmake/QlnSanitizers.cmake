# Sanitizers apply to the whole build so that the library and its tests agree.
if(QLN_SANITIZE STREQUAL "address")
  # float-cast-overflow is named on its own: GCC leaves it out of "undefined".
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(QLN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QLN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown QLN_SANITIZE value '${QLN_SANITIZE}'")
endif()

if(QLN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang")
  endif()
  # Undefined behaviour halts the run, so that a finding fails the target.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
