/*
 * Manages the message's single growable byte block. Writes append after the used bytes, reserve
 * enlarges the block through the pooled allocator's reallocate, and moves hand the block over,
 * leaving the source with no block.
 */
#include "Other/CParamInterfaceMessage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/CPoolBuffer.h"
#include "Core/CQlnMemAllocator.h"

namespace qln {

namespace {

// The framework's growth rule for dynamic arrays: old + old * 10 / 16 + 1.
std::size_t grown(std::size_t capacity) {
  return capacity + capacity * 10 / 16 + 1;
}

}  // namespace

CParamInterfaceMessage::~CParamInterfaceMessage() {
  release();
}

CParamInterfaceMessage::CParamInterfaceMessage(CParamInterfaceMessage&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      used(std::exchange(other.used, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

CParamInterfaceMessage& CParamInterfaceMessage::operator=(CParamInterfaceMessage&& other) noexcept {
  if (this != &other) {
    release();
    bytes = std::exchange(other.bytes, nullptr);
    used = std::exchange(other.used, 0);
    capacity = std::exchange(other.capacity, 0);
  }
  return *this;
}

CErrorPtr CParamInterfaceMessage::start(std::string_view event, CParamInterfaceMessage& message) {
  // Assigning a fresh message releases any block the target held, so the event name becomes the
  // message's first bytes.
  message = CParamInterfaceMessage();
  QLN_TRY(message.writeString(event));
  return nullptr;
}

CErrorPtr CParamInterfaceMessage::write(const void* buffer, std::size_t n) {
  if (n == 0) return nullptr;
  QLN_TRY(reserve(used + n));
  std::memcpy(bytes + used, buffer, n);
  used += n;
  return nullptr;
}

CErrorPtr CParamInterfaceMessage::copyTo(CParamInterfaceMessage& copy) const {
  CParamInterfaceMessage made;
  // Building into a local first leaves `copy` untouched when the allocation fails.
  QLN_TRY(made.write(bytes, used));
  copy = std::move(made);
  return nullptr;
}

CErrorPtr CParamInterfaceMessage::reserve(std::size_t needed) {
  if (needed <= capacity) return nullptr;
  // From a capacity of 2048 the next size is 2048 + 1280 + 1 = 3329, unless the request needs
  // more. A first block is never smaller than kInitialCapacity.
  const std::size_t next = std::max(needed, capacity == 0 ? kInitialCapacity : grown(capacity));
  void* moved = CQlnMemAllocator::reallocate(bytes, next);
  if (!moved) return QLN_ERROR(CPoolBuffer::kMsgOutOfMemory, next);
  bytes = static_cast<std::uint8_t*>(moved);
  capacity = next;
  return nullptr;
}

void CParamInterfaceMessage::release() {
  CQlnMemAllocator::release(bytes);
  bytes = nullptr;
  used = 0;
  capacity = 0;
}

}  // namespace qln
