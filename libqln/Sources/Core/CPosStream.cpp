/*
 * Keeps the position in the object by default, and gives signed 32-bit views of position and size
 * that refuse values too large for them.
 */
#include "Core/CPosStream.h"

namespace qln {

namespace {

// Callers keep positions and sizes in signed 32-bit integers.
constexpr std::uint64_t kIntLimit = std::uint64_t{1} << 31;

}  // namespace

CErrorPtr CPosStream::getPosition(std::uint64_t& result) {
  result = position;
  return nullptr;
}

CErrorPtr CPosStream::setPosition(std::uint64_t newPosition) {
  position = newPosition;
  return nullptr;
}

CErrorPtr CPosStream::getPositionInt(std::int32_t& result) {
  std::uint64_t value = 0;
  QLN_TRY(getPosition(value));
  // kIntLimit is 2^31, so 2147483647 passes and 2147483648 fails. getPosition is virtual, so
  // positions of subclass streams are checked as well.
  if (value >= kIntLimit) return QLN_ERROR(kMsgPositionGreater2GB);
  result = static_cast<std::int32_t>(value);
  return nullptr;
}

CErrorPtr CPosStream::getSizeInt(std::int32_t& result) {
  std::uint64_t value = 0;
  QLN_TRY(getSize(value));
  if (value >= kIntLimit) return QLN_ERROR(kMsgSizeGreater2GB);
  result = static_cast<std::int32_t>(value);
  return nullptr;
}

}  // namespace qln
