# Warning set shared by every target of the project.
add_library(qln_warnings INTERFACE)
if(MSVC)
  target_compile_options(qln_warnings INTERFACE /W4 /permissive-)
  if(QLN_WERROR)
    target_compile_options(qln_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(qln_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                                -Wold-style-cast -Woverloaded-virtual)
  if(QLN_WERROR)
    target_compile_options(qln_warnings INTERFACE -Werror)
  endif()
endif()
