#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/CError.h"

namespace qln {

class CDataNode;
class CObject;

// Turns compiled data definitions into objects. The compiled form (all
// integers little-endian):
//   u32 N, u32 TreeOffset, u32 Offset[N], a pool of NUL-terminated strings,
//   then the node tree at 8 + TreeOffset; Offset[i] is counted from byte 8.
//   Node: u16 tag, u16 name, u8 kind, then
//     kind 0 (object):   u16 A, A x (u16 name, u16 value), u16 C, C nodes;
//     kind 1 (template): u16 base tag, u32 body length, one kind-0 body node
//                        whose tag is the base tag.
//   The root is an object without tag, name or attributes; its children are
//   the top-level objects.
// A blob is validated and decoded completely before anything is created, so
// malformed data leaves the target as it was.
// Threads: the thread that builds the target's tree.
class CXMLDataLoader {
 public:
  // Flags of loadXMLData / loadFromMemory.
  enum CFlags : std::uint32_t {
    kFlagsNone = 0,
    // Runs init, initData and initChilds on each new top-level object, in
    // data order, once all of them exist.
    kFlagInitialize = 1,
  };

  // Nodes nested deeper than this are rejected, which bounds the recursion of
  // both decoding and object creation.
  static constexpr int kMaxNestingDepth = 128;

  static constexpr const char* kLogTiming = "loadXMLData \"%s\" init time: %.4f s @ %.4f s";

  static constexpr const char* kMsgTruncatedHeader =
      "@qlnstr_CXMLDataLoader_decode_TruncatedHeader Definitions '%1' hold %2 bytes, too few for "
      "their header.";
  static constexpr const char* kMsgTableBeyondEnd =
      "@qlnstr_CXMLDataLoader_decode_TableBeyondEnd Definitions '%1' declare %2 strings, whose "
      "offset table does not fit in their %3 bytes.";
  static constexpr const char* kMsgStringBeyondEnd =
      "@qlnstr_CXMLDataLoader_decode_StringBeyondEnd String %2 of definitions '%1' starts at "
      "offset %3, beyond the end of the data.";
  static constexpr const char* kMsgStringNoNul =
      "@qlnstr_CXMLDataLoader_decode_StringNoNul String %2 of definitions '%1' has no "
      "terminating NUL.";
  static constexpr const char* kMsgTreeBeyondEnd =
      "@qlnstr_CXMLDataLoader_decode_TreeBeyondEnd The node tree of definitions '%1' starts at "
      "offset %2, beyond the end of the data.";
  static constexpr const char* kMsgTruncatedNode =
      "@qlnstr_CXMLDataLoader_decode_TruncatedNode Definitions '%1' end inside the node at byte "
      "%2.";
  static constexpr const char* kMsgStringIndex =
      "@qlnstr_CXMLDataLoader_decode_StringIndex String index %2 in the node at byte %3 of "
      "definitions '%1' is out of range (%4 strings).";
  static constexpr const char* kMsgBadKind =
      "@qlnstr_CXMLDataLoader_decode_BadKind The node at byte %2 of definitions '%1' has kind %3 "
      "(0 object, 1 template).";
  static constexpr const char* kMsgBadRoot =
      "@qlnstr_CXMLDataLoader_decode_BadRoot The root node of definitions '%1' is not an object "
      "without tag, name and attributes.";
  static constexpr const char* kMsgBodyNotBase =
      "@qlnstr_CXMLDataLoader_decode_BodyNotBase The body of template '%2' in definitions '%1' "
      "is not an object tagged with its base tag '%3'.";
  static constexpr const char* kMsgBodyLength =
      "@qlnstr_CXMLDataLoader_decode_BodyLength Template '%2' in definitions '%1' gives its body "
      "%3 bytes, but the body node occupies %4.";
  static constexpr const char* kMsgTooDeep =
      "@qlnstr_CXMLDataLoader_decode_TooDeep Definitions '%1' nest nodes deeper than %2 levels "
      "at byte %3.";

  // Reads the compiled definitions `resourceName` through CResourceReader
  // (in place when embedded) and creates their top-level objects as children
  // of `target`; template definitions are recorded as run-time templates.
  // Writes the kLogTiming line on success. On failure the objects this call
  // created are released again; templates it recorded stay recorded.
  static CErrorPtr loadXMLData(std::string_view resourceName, CObject& target,
                               std::uint32_t flags = kFlagsNone);
  // As loadXMLData over `size` bytes at `bytes`; `name` identifies them in
  // messages. No timing line.
  static CErrorPtr loadFromMemory(const std::uint8_t* bytes, std::size_t size,
                                  std::string_view name, CObject& target,
                                  std::uint32_t flags = kFlagsNone);
  // Validates and decodes a blob into `root`, whose children become the
  // top-level nodes; creates nothing. `root` is unchanged on failure.
  static CErrorPtr decode(const std::uint8_t* bytes, std::size_t size, std::string_view name,
                          CDataNode& root);

 private:
  static CErrorPtr create(const CDataNode& root, CObject& target, std::uint32_t flags);
  static CErrorPtr createAll(const CDataNode& root, CObject& target, std::size_t firstNew,
                             std::uint32_t flags);
  static void releaseFrom(CObject& target, std::size_t firstNew);
};

}  // namespace qln
