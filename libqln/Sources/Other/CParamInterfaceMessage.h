#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/COutputStream.h"

namespace qln {

// One message of the parameter interface, in either direction: the event
// name as a stream string, then the payload. The bytes live in one block of
// the pooled allocator that starts at kInitialCapacity and grows as needed,
// so the small messages of the protocol never move. Move-only: a queued
// message is handed on, and a broadcast copies explicitly.
// One thread at a time.
class CParamInterfaceMessage : public COutputStream {
 public:
  static constexpr std::size_t kInitialCapacity = 2048;

  CParamInterfaceMessage() = default;
  ~CParamInterfaceMessage() override;
  CParamInterfaceMessage(CParamInterfaceMessage&& other) noexcept;
  CParamInterfaceMessage& operator=(CParamInterfaceMessage&& other) noexcept;
  CParamInterfaceMessage(const CParamInterfaceMessage&) = delete;
  CParamInterfaceMessage& operator=(const CParamInterfaceMessage&) = delete;

  // A message whose payload is still to be written: `event` is its name.
  static CErrorPtr start(std::string_view event, CParamInterfaceMessage& message);

  CErrorPtr write(const void* buffer, std::size_t n) override;
  // Replaces `copy` with the bytes written so far.
  CErrorPtr copyTo(CParamInterfaceMessage& copy) const;

  // Null until something is written.
  const std::uint8_t* data() const { return bytes; }
  std::size_t size() const { return used; }

 private:
  CErrorPtr reserve(std::size_t needed);
  void release();

  std::uint8_t* bytes = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;
};

}  // namespace qln
