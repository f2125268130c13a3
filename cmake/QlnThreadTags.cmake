# Fails when a comment carries a thread tag outside the house vocabulary, or
# one split over two lines (a search for the tag would miss it). A tag is one
# of the threads below in brackets, optionally followed by a condition after
# a comma: "[audio thread]", "[any thread, not the audio thread]".
# Run with -DSOURCE_ROOT=<the project's root>.
set(threads "audio thread|host main thread|editor thread|render worker thread|timer thread")
set(threads "${threads}|any thread")
set(vocabulary "^\\[(${threads})(, [^]]+)?\\]$")
set(areas libqln Emberline tools tests bench)

set(sources "")
foreach(area IN LISTS areas)
  file(GLOB_RECURSE found ${SOURCE_ROOT}/${area}/*.h ${SOURCE_ROOT}/${area}/*.cpp)
  list(APPEND sources ${found})
endforeach()

# CMake lists do not split inside square brackets and split at semicolons:
# both become control characters before any list is made.
string(ASCII 1 open)
string(ASCII 2 close)
string(ASCII 3 semicolon)
set(inside "[^${open}${close}\n]*")
set(offending "")
foreach(file IN LISTS sources)
  file(READ ${file} content)
  file(RELATIVE_PATH name ${SOURCE_ROOT} ${file})
  string(REPLACE "[" "${open}" content "${content}")
  string(REPLACE "]" "${close}" content "${content}")
  string(REPLACE ";" "${semicolon}" content "${content}")
  # Brackets within one comment line.
  string(REGEX MATCHALL "//[^\n]*" comments "${content}")
  foreach(comment IN LISTS comments)
    string(REGEX MATCHALL "${open}${inside}${close}" tags "${comment}")
    foreach(tag IN LISTS tags)
      string(REPLACE "${open}" "[" tag "${tag}")
      string(REPLACE "${close}" "]" tag "${tag}")
      if(tag MATCHES "thread" AND NOT tag MATCHES "${vocabulary}")
        list(APPEND offending "${name}: ${tag}")
      endif()
    endforeach()
  endforeach()
  # A bracket opened at the end of one comment line and closed on the next.
  string(REGEX MATCHALL "//[^\n]*${open}${inside}\n[ \t]*//${inside}${close}" split
               "${content}")
  foreach(tag IN LISTS split)
    string(REGEX REPLACE "^.*${open}" "[" tag "${tag}")
    string(REGEX REPLACE "\n[ \t]*//" "" tag "${tag}")
    string(REPLACE "${close}" "]" tag "${tag}")
    if(tag MATCHES "thread")
      list(APPEND offending "${name}: ${tag} (split over two lines)")
    endif()
  endforeach()
endforeach()

if(offending)
  list(JOIN offending "\n  " listed)
  message(FATAL_ERROR "Thread tags outside the vocabulary (see README.md, Thread tags):\n"
                      "  ${listed}")
endif()
list(LENGTH sources count)
message(STATUS "Thread tags of ${count} files are in the vocabulary")
