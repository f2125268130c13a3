#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CObject.h"

namespace qln {

// A link between two ports inside a composite process definition (tag
// "audio:process-link"). `src` and `dst` are a sibling process's name,
// optionally followed by "/" and a decimal port number (port 0 when absent);
// "*" is the enclosing process: its input as a source, its output as a
// destination ("*/1" is port 1). Read while the tree is built
// [host main thread]; read-only afterwards.
class CAudioProcessLinkDef : public CObject {
 public:
  static constexpr const char* kTag = "audio:process-link";
  static constexpr const char* kAttrSrc = "src";
  static constexpr const char* kAttrDst = "dst";
  static constexpr const char* kAttrStateId = "state-id";
  static constexpr const char* kAttrBypassStateId = "bypass-state-id";
  static constexpr std::string_view kEnclosing = "*";
  static constexpr char kPortSeparator = '/';
  static constexpr char kStateIdSeparator = ' ';
  static constexpr std::int32_t kDefaultStateId = -1;

  static constexpr const char* kMsgNoSrc =
      "@qlnstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.";
  static constexpr const char* kMsgNoDst =
      "@qlnstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.";
  static constexpr const char* kMsgSrcNameError =
      "@qlnstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute "
      "value '%1' specified.";
  static constexpr const char* kMsgDstNameError =
      "@qlnstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute "
      "value '%1' specified.";
  static constexpr const char* kMsgSrcPortError =
      "@qlnstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value "
      "'%1' specified.";
  static constexpr const char* kMsgDstPortError =
      "@qlnstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value "
      "'%1' specified.";
  static constexpr const char* kMsgStateError =
      "@qlnstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.";

  // One end of a link.
  struct CEnd {
    // The sibling process; empty for the enclosing process ("*").
    std::string process;
    std::int32_t port = 0;
  };

  static void declare(CClassDecl& declaration);

  // Reads and checks both ends (the names against the sibling process
  // definitions), the state id and the bypass-state ids.
  CErrorPtr init() override;

  const CEnd& source() const { return src; }
  const CEnd& destination() const { return dst; }
  // The group the link belongs to; kDefaultStateId when absent.
  std::int32_t stateId() const { return state; }
  // Bypass states that disable the link while active.
  const std::vector<std::int32_t>& bypassStateIds() const { return bypassIds; }

 private:
  struct CEndMessages {
    const char* missing;
    const char* name;
    const char* port;
  };

  CErrorPtr readEnd(const char* attrName, const CEndMessages& messages, CEnd& end) const;
  bool namesSibling(std::string_view processName) const;
  CErrorPtr readStates();
  static bool parsePort(std::string_view text, std::int32_t& port);
  static bool parseInt(std::string_view text, std::int32_t& value);

  static constexpr std::int32_t kDecimalBase = 10;
  // More digits could overflow a 32-bit port number.
  static constexpr std::size_t kPortDigitsLimit = 9;

  CEnd src;
  CEnd dst;
  std::int32_t state = kDefaultStateId;
  std::vector<std::int32_t> bypassIds;
};

}  // namespace qln
