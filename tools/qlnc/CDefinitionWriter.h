#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/CError.h"

namespace qln {

class CDataNode;

// Writes data definitions in their compiled form (the form CXMLDataLoader
// reads), deterministically: the same nodes always give the same bytes.
//
// Strings are numbered by first use in this walk, from the root down:
//   a node's tag, then its name, then
//   - an object: each attribute's name and value in order, then its children;
//   - a template definition: its base tag, then its body node.
// The root (always written without tag, name or attributes) comes first, so
// string 0 is the empty string. Each distinct string is stored once; the pool
// holds them in byte order of their contents. A template definition node
// carries the template's name as its tag and the empty name.
class CDefinitionWriter {
 public:
  // String indices are u16.
  static constexpr std::size_t kMaxStrings = 0x10000;
  // Attribute and child counts are u16.
  static constexpr std::size_t kMaxCount = 0xFFFF;

  static constexpr const char* kMsgTooManyStrings =
      "@qlnstr_CDefinitionWriter_write_TooManyStrings The definitions use %1 distinct strings; "
      "at most %2 can be indexed.";
  static constexpr const char* kMsgTooManyAttributes =
      "@qlnstr_CDefinitionWriter_write_TooManyAttributes Object '%1' (tag '%2') has %3 "
      "attributes; at most %4 can be stored.";
  static constexpr const char* kMsgTooManyChildren =
      "@qlnstr_CDefinitionWriter_write_TooManyChildren Object '%1' (tag '%2') has %3 children; "
      "at most %4 can be stored.";
  static constexpr const char* kMsgNulInString =
      "@qlnstr_CDefinitionWriter_write_NulInString A string of object '%1' (tag '%2') contains a "
      "NUL character, which the compiled form cannot hold.";
  static constexpr const char* kMsgTooLarge =
      "@qlnstr_CDefinitionWriter_write_TooLarge The compiled definitions would exceed %1 bytes.";

  // Writes the compiled form of the definitions whose top-level nodes are the
  // children of `root` into `blob`, which is left alone on failure.
  static CErrorPtr write(const CDataNode& root, std::vector<std::uint8_t>& blob);
};

}  // namespace qln
