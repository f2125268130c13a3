#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The numbers host and plug-in exchange: results, property identifiers and
// values, stem formats, category bits and notification codes. Every call
// across the module boundary returns one of the kResult codes as an int.
namespace qln {

// Four ASCII characters as a code, the first character most significant
// ("AXtn" is 0x4158746E).
constexpr std::uint32_t fourCharCode(const char (&code)[5]) noexcept {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// ---- Results the plug-in's host-facing operations return ----
inline constexpr int kResultNoError = 0;
// A required object is missing, or an effect failed to initialise.
inline constexpr int kResultMissingObject = -20004;
inline constexpr int kResultInvalidChunkIndex = -20006;
inline constexpr int kResultInvalidChunkId = -20007;
// The state could not be serialised; also what a class-factory request gets.
inline constexpr int kResultSerialisationFailed = -20009;

// ---- Results of this layer's own, apart from the codes above ----
inline constexpr int kResultNotImplemented = -21001;
// The host has no such value now (a tempo before the transport knows one).
inline constexpr int kResultNotAvailable = -21002;
inline constexpr int kResultUnknownInterface = -21003;
inline constexpr int kResultInvalidArgument = -21004;
inline constexpr int kResultUnknownParameter = -21005;
inline constexpr int kResultDuplicateParameter = -21006;
// A chunk's data area is smaller than the data to write.
inline constexpr int kResultChunkTooSmall = -21007;
// Chunk data that is truncated, has trailing bytes, an unknown entry type or
// a repeated key.
inline constexpr int kResultMalformedChunkData = -21008;
inline constexpr int kResultEntryNotFound = -21009;
// A chunk entry holds another type than the one asked for.
inline constexpr int kResultEntryTypeMismatch = -21010;
// The module still has live objects and must stay loaded.
inline constexpr int kResultModuleInUse = -21011;

// ---- Property identifiers ----
// The vendor's four-character code.
inline constexpr std::uint32_t kPropertyVendorCode = 11;
// The product's four-character code.
inline constexpr std::uint32_t kPropertyProductCode = 12;
// The component's identifier, unique per input and output stem format.
inline constexpr std::uint32_t kPropertyPluginId = 13;
// A second identifier of the same component: kPropertyPluginId + 0x01000000.
inline constexpr std::uint32_t kPropertyPluginIdAlternate = 14;
inline constexpr std::uint32_t kPropertyInputStemFormat = 51;
inline constexpr std::uint32_t kPropertyOutputStemFormat = 52;
// A per-component limit the plug-in leaves open (kPropertyValueNoLimit).
inline constexpr std::uint32_t kPropertyComponentLimit = 58;
// A per-component switch the plug-in turns on (kPropertyValueOn).
inline constexpr std::uint32_t kPropertyComponentSwitch = 60;
// An effect-wide switch the plug-in turns on (kPropertyValueOn).
inline constexpr std::uint32_t kPropertyEffectSwitch = 308;

inline constexpr std::int32_t kPropertyValueOn = 1;
// The largest value a property holds.
inline constexpr std::int32_t kPropertyValueNoLimit = 0x7FFFFFFF;

// ---- Stem formats: the index in the high 16 bits, the channel count in the
// low 16 bits; several layouts share a channel count ----
inline constexpr std::uint32_t kStemFormatMono = 0x00001;
inline constexpr std::uint32_t kStemFormatStereo = 0x10002;
inline constexpr std::uint32_t kStemFormat3Channels = 0x20003;
inline constexpr std::uint32_t kStemFormat4ChannelsA = 0x30004;
inline constexpr std::uint32_t kStemFormat4ChannelsB = 0x40004;
inline constexpr std::uint32_t kStemFormat5Channels = 0x50005;
inline constexpr std::uint32_t kStemFormat6ChannelsA = 0x60006;
inline constexpr std::uint32_t kStemFormat6ChannelsB = 0x70006;
inline constexpr std::uint32_t kStemFormat7ChannelsA = 0x80007;
inline constexpr std::uint32_t kStemFormat7ChannelsB = 0x90007;
inline constexpr std::uint32_t kStemFormat8ChannelsA = 0xA0008;
inline constexpr std::uint32_t kStemFormat7ChannelsC = 0xB0007;
inline constexpr std::uint32_t kStemFormat8ChannelsB = 0xC0008;
// Every stem format, in index order.
inline constexpr std::array<std::uint32_t, 13> kStemFormats = {
    kStemFormatMono,       kStemFormatStereo,     kStemFormat3Channels,  kStemFormat4ChannelsA,
    kStemFormat4ChannelsB, kStemFormat5Channels,  kStemFormat6ChannelsA, kStemFormat6ChannelsB,
    kStemFormat7ChannelsA, kStemFormat7ChannelsB, kStemFormat8ChannelsA, kStemFormat7ChannelsC,
    kStemFormat8ChannelsB};

inline constexpr std::uint32_t kStemChannelMask = 0xFFFF;
inline constexpr int kStemIndexShift = 16;

constexpr std::int32_t stemChannelCount(std::uint32_t format) noexcept {
  return static_cast<std::int32_t>(format & kStemChannelMask);
}
constexpr std::int32_t stemFormatIndex(std::uint32_t format) noexcept {
  return static_cast<std::int32_t>(format >> kStemIndexShift);
}

// ---- Effect categories: one bit each ----
struct CEffectCategory {
  std::string_view name;
  std::uint32_t bit;
};
inline constexpr std::array<CEffectCategory, 13> kEffectCategories = {{
    {"EQ", 0x1},
    {"Dynamics", 0x2},
    {"PitchShift", 0x4},
    {"Reverb", 0x8},
    {"Delay", 0x10},
    {"Modulation", 0x20},
    {"Harmonic", 0x40},
    {"NoiseReduction", 0x80},
    {"Dither", 0x100},
    {"SoundField", 0x200},
    {"HWGenerators", 0x400},
    {"SWGenerators", 0x800},
    {"WrappedPlugin", 0x1000},
}};

// The bit of a category name; 0 for a name not in the table.
constexpr std::uint32_t effectCategoryBit(std::string_view name) noexcept {
  for (const CEffectCategory& category : kEffectCategories) {
    if (category.name == name) return category.bit;
  }
  return 0;
}
// The name of a single category bit; empty for anything else.
constexpr std::string_view effectCategoryName(std::uint32_t bit) noexcept {
  for (const CEffectCategory& category : kEffectCategories) {
    if (category.bit == bit) return category.name;
  }
  return {};
}

// ---- Notifications the host sends to an effect ----
// The track's name changed; the data are its UTF-8 bytes (no terminator
// needed), the size their count.
inline constexpr std::uint32_t kNotificationTrackNameChanged = fourCharCode("AXtn");
// Rendering goes offline / back to real time; no data.
inline constexpr std::uint32_t kNotificationOfflineStart = fourCharCode("AXof");
inline constexpr std::uint32_t kNotificationOfflineEnd = fourCharCode("AXox");

// The identifier of an effect's master bypass parameter.
inline constexpr const char* kMasterBypassId = "MasterBypassID";

// The version word the plug-in reports through its get-version entry point.
inline constexpr std::uint64_t kInterfaceVersion = 0x00000202009816E6;

}  // namespace qln
