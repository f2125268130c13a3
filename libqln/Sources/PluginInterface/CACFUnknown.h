#pragma once

#include <array>
#include <cstdint>

namespace qln {

// A 128-bit interface identifier, laid out as its text form reads:
// {data1-data2-data3-data4[0..1]-data4[2..7]}.
struct CInterfaceId {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend constexpr bool operator==(const CInterfaceId&, const CInterfaceId&) = default;
};

// The interface a host context answers with its collection (AAX_ICollection).
inline constexpr CInterfaceId kInterfaceIdCollection = {
    0x5C3E9A41, 0x2B7D, 0x4F08, {0x9E, 0x61, 0x3A, 0x0D, 0x7C, 0x52, 0xB8, 0x14}};
// The interface a collection hands back to the host once the plug-in has
// described itself into it: {00EEF015-7FD0-11D6-8485-00306542A024}.
inline constexpr CInterfaceId kInterfaceIdPluginDefinition = {
    0x00EEF015, 0x7FD0, 0x11D6, {0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};

// The root of every object that is found by interface identifier across the
// module boundary.
class CACFUnknown {
 public:
  virtual ~CACFUnknown() = default;

  // Sets `object` to this object seen as the interface `id` and returns
  // kResultNoError, or sets it to null and returns kResultUnknownInterface.
  // The object stays owned by whoever owns this one. [host main thread]
  virtual int queryInterface(const CInterfaceId& id, void** object) = 0;

 protected:
  CACFUnknown() = default;
  CACFUnknown(const CACFUnknown&) = default;
  CACFUnknown& operator=(const CACFUnknown&) = default;
};

}  // namespace qln
