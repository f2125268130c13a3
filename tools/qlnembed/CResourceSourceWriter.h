#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

// Writes the C++ source of a resource directory (an array of CResourceEntry
// ended by a null entry) that embeds the given resources, each as a 16-byte
// aligned array holding a u32 little-endian length and the bytes. The source
// defines one function, declared in a header of the product, that returns the
// directory. Entries keep the order they were added in.
class CResourceSourceWriter {
 public:
  static constexpr const char* kMsgBadListLine =
      "@qlnstr_CResourceSourceWriter_addList_BadLine Line %2 of resource list '%1' is not "
      "'name<TAB>file'.";
  static constexpr const char* kMsgTooLarge =
      "@qlnstr_CResourceSourceWriter_add_TooLarge Resource '%1' of %2 bytes does not fit a u32 "
      "length.";

  // `header` is included by the source; `function` names the function.
  CResourceSourceWriter(std::string_view header, std::string_view function);

  // Adds the resources of a list: one "name<TAB>file" per line, each file read
  // now. Empty lines are skipped.
  CErrorPtr addList(std::string_view listText, std::string_view listName);
  CErrorPtr add(std::string_view name, std::span<const std::uint8_t> bytes);
  // The whole source file.
  std::string source() const;

 private:
  std::string headerName;
  std::string functionName;
  std::string arrays;
  std::string entries;
  std::size_t count = 0;
};

}  // namespace qln
