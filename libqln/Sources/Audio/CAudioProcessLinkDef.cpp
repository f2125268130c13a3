/*
 * Parses an audio:process-link element: each end is a sibling process name, or * for the enclosing
 * process, with an optional /port, and the state ids are integers. init reads both ends into
 * locals and commits them only after every check passes, so a failed init keeps the previous ends.
 */
#include "Audio/CAudioProcessLinkDef.h"

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CTextTrim.h"

namespace qln {

void CAudioProcessLinkDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttrs({kAttrSrc, kAttrDst});
  // state-id defaults to the text of -1; bypass-state-id to an empty list.
  declaration.addAttr(kAttrStateId, std::to_string(kDefaultStateId));
  declaration.addAttr(kAttrBypassStateId, std::string());
}

CErrorPtr CAudioProcessLinkDef::init() {
  QLN_TRY(CObject::init());
  CEnd readSrc;
  CEnd readDst;
  QLN_TRY(readEnd(kAttrSrc, {kMsgNoSrc, kMsgSrcNameError, kMsgSrcPortError}, readSrc));
  QLN_TRY(readEnd(kAttrDst, {kMsgNoDst, kMsgDstNameError, kMsgDstPortError}, readDst));
  QLN_TRY(readStates());
  src = std::move(readSrc);
  dst = std::move(readDst);
  return nullptr;
}

CErrorPtr CAudioProcessLinkDef::readEnd(const char* attrName, const CEndMessages& messages,
                                        CEnd& end) const {
  const std::string value = getAttr(attrName);
  const std::string_view text = CTextTrim::trimmed(value);
  // Empty or all-space text counts as missing.
  if (text.empty()) return QLN_ERROR(messages.missing);
  const std::size_t separator = text.find(kPortSeparator);
  const std::string_view name = CTextTrim::trimmed(text.substr(0, separator));
  // Without a separator the name is the whole text and the port stays 0; "fx / 2" gives name fx
  // and port 2.
  if (separator != std::string_view::npos &&
      !parsePort(CTextTrim::trimmed(text.substr(separator + 1)), end.port)) {
    return QLN_ERROR(messages.port, value);
  }
  if (name == kEnclosing) {
    end.process.clear();
    return nullptr;
  }
  if (!namesSibling(name)) return QLN_ERROR(messages.name, value);
  end.process = name;
  return nullptr;
}

bool CAudioProcessLinkDef::namesSibling(std::string_view processName) const {
  // Only a sibling that is a process definition matches; a same-named object of another class does
  // not.
  if (processName.empty() || !parent()) return false;
  for (const CObjectPtr& sibling : parent()->children()) {
    if (sibling->name() == processName &&
        dynamic_cast<const CAudioProcessDefBase*>(sibling.get())) {
      return true;
    }
  }
  return false;
}

CErrorPtr CAudioProcessLinkDef::readStates() {
  const std::string stateText = getAttr(kAttrStateId);
  // Blank state-id text keeps -1.
  state = kDefaultStateId;
  if (!CTextTrim::trimmed(stateText).empty() && !parseInt(CTextTrim::trimmed(stateText), state)) {
    return QLN_ERROR(kMsgStateError, stateText);
  }
  bypassIds.clear();
  const std::string listText = getAttr(kAttrBypassStateId);
  std::string_view list = listText;
  // Splits on single spaces and skips empty pieces: "1  -2" gives 1 and -2.
  while (!list.empty()) {
    const std::size_t end = list.find(kStateIdSeparator);
    const std::string_view piece = CTextTrim::trimmed(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (piece.empty()) continue;
    std::int32_t id = 0;
    if (!parseInt(piece, id)) return QLN_ERROR(kMsgStateError, piece);
    bypassIds.push_back(id);
  }
  return nullptr;
}

// Digits only: a port has no sign.
bool CAudioProcessLinkDef::parsePort(std::string_view text, std::int32_t& port) {
  // At most nine digits, so 999999999 is the largest port.
  if (text.empty() || text.size() > kPortDigitsLimit) return false;
  std::int32_t read = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return false;
    read = read * kDecimalBase + (digit - '0');
  }
  port = read;
  return true;
}

// State ids may be negative (-1 throughout the data).
bool CAudioProcessLinkDef::parseInt(std::string_view text, std::int32_t& value) {
  const CAttrValue parsed{std::string(text)};
  const std::int32_t read = parsed.asInt();
  // The value is kept only when CAttrValue reports the text valid as an integer.
  if ((parsed.validForms() & CAttrValue::kIntValid) == 0) return false;
  value = read;
  return true;
}

}  // namespace qln
