# qln_add_resource_library(<target> LIST <list file> SOURCE_DIR <dir>
#                          HEADER <header> FUNCTION <function>)
# Builds the static library <target> holding a resource directory of every
# resource that the list file names with qln_resource() (see
# Emberline/Resources.cmake for the form). <function>, declared in <header>,
# returns the directory. The target <target>_print_banks prints every bank and
# stored list among them as text, in display units.
function(qln_add_resource_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LIST;SOURCE_DIR;HEADER;FUNCTION" "")
  # Read by qln_resource() while the list is included.
  set(QLN_RESOURCE_OWNER ${target})
  set(QLN_RESOURCE_SOURCE_DIR ${ARG_SOURCE_DIR})
  set(QLN_RESOURCE_WORK_DIR ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set_property(GLOBAL PROPERTY ${target}_RESOURCE_LINES "")
  set_property(GLOBAL PROPERTY ${target}_RESOURCE_BLOBS "")
  set_property(GLOBAL PROPERTY ${target}_PRINT_COMMANDS "")
  set_property(GLOBAL PROPERTY ${target}_PRINT_BLOBS "")
  include(${ARG_LIST})

  get_property(lines GLOBAL PROPERTY ${target}_RESOURCE_LINES)
  get_property(blobs GLOBAL PROPERTY ${target}_RESOURCE_BLOBS)
  list(JOIN lines "\n" listText)
  set(listFile ${QLN_RESOURCE_WORK_DIR}/resources.list)
  file(GENERATE OUTPUT ${listFile} CONTENT "${listText}\n")
  set(source ${QLN_RESOURCE_WORK_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND qlnembed directory ${listFile} ${source} ${ARG_HEADER} ${ARG_FUNCTION}
    DEPENDS qlnembed ${listFile} ${blobs}
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  add_library(${target} STATIC ${source})
  target_link_libraries(${target} PUBLIC qln)

  get_property(printCommands GLOBAL PROPERTY ${target}_PRINT_COMMANDS)
  get_property(printBlobs GLOBAL PROPERTY ${target}_PRINT_BLOBS)
  add_custom_target(${target}_print_banks ${printCommands} DEPENDS qlnbank ${printBlobs} VERBATIM)
endfunction()

# qln_resource(<name> <file> DEFINITIONS|RAW)
# qln_resource(<name> <file> STRING|BLOCK|BANK|LIST <block ID>)
function(qln_resource name file how)
  set(input ${QLN_RESOURCE_SOURCE_DIR}/${file})
  get_property(lines GLOBAL PROPERTY ${QLN_RESOURCE_OWNER}_RESOURCE_LINES)
  list(LENGTH lines index)
  # Numbered, since resource names may hold characters unfit for file names.
  set(blob ${QLN_RESOURCE_WORK_DIR}/resource${index}.bin)
  if(how STREQUAL "DEFINITIONS")
    add_custom_command(
      OUTPUT ${blob}
      COMMAND qlnc compile ${input} ${blob}
      DEPENDS qlnc ${input}
      COMMENT "Compiling definitions ${file}"
      VERBATIM)
  elseif(how STREQUAL "STRING" OR how STREQUAL "BLOCK")
    if(NOT ARGC EQUAL 4)
      message(FATAL_ERROR "qln_resource(${name}): ${how} needs a block ID")
    endif()
    string(TOLOWER ${how} command)
    add_custom_command(
      OUTPUT ${blob}
      COMMAND qlnembed ${command} ${ARGV3} ${input} ${blob}
      DEPENDS qlnembed ${input}
      COMMENT "Packing ${file} as a '${ARGV3}' block"
      VERBATIM)
  elseif(how STREQUAL "BANK" OR how STREQUAL "LIST")
    if(NOT ARGC EQUAL 4)
      message(FATAL_ERROR "qln_resource(${name}): ${how} needs a block ID")
    endif()
    string(TOLOWER ${how} command)
    set(record ${QLN_RESOURCE_WORK_DIR}/resource${index}.record)
    # qlnbank converts the values with the product's own definitions, so it
    # gets every resource listed before this one (the compiled definitions
    # and the stored lists they name); a list being compiled stands in for
    # itself as an empty list.
    set(resources "")
    set(inputs "")
    foreach(line IN LISTS lines)
      string(REPLACE "\t" ";" pair "${line}")
      list(GET pair 0 earlierName)
      list(GET pair 1 earlierBlob)
      list(APPEND resources "${earlierName}=${earlierBlob}")
      list(APPEND inputs ${earlierBlob})
    endforeach()
    if(how STREQUAL "LIST")
      list(APPEND resources "${name}=")
    endif()
    add_custom_command(
      OUTPUT ${blob}
      COMMAND qlnbank ${command} ${input} ${record} ${resources}
      COMMAND qlnembed block ${ARGV3} ${record} ${blob}
      DEPENDS qlnbank qlnembed ${input} ${inputs}
      COMMENT "Compiling the bank ${file} as a '${ARGV3}' block"
      VERBATIM)
    # Printed with the same definitions; a list prints with itself in place.
    list(FILTER resources EXCLUDE REGEX "^${name}=$")
    set_property(GLOBAL APPEND PROPERTY ${QLN_RESOURCE_OWNER}_PRINT_COMMANDS
                 COMMAND ${CMAKE_COMMAND} -E echo "== ${name}"
                 COMMAND qlnbank print ${command} ${blob} ${resources} "${name}=${blob}")
    set_property(GLOBAL APPEND PROPERTY ${QLN_RESOURCE_OWNER}_PRINT_BLOBS ${blob} ${inputs})
  elseif(how STREQUAL "RAW")
    set(blob ${input})
  else()
    message(FATAL_ERROR "qln_resource(${name}): unknown kind '${how}'")
  endif()
  set_property(GLOBAL APPEND PROPERTY ${QLN_RESOURCE_OWNER}_RESOURCE_LINES "${name}\t${blob}")
  set_property(GLOBAL APPEND PROPERTY ${QLN_RESOURCE_OWNER}_RESOURCE_BLOBS ${blob})
endfunction()
