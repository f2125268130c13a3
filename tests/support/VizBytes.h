#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qln::test {

// Builds visualisation records and payloads by hand, field by field,
// little-endian, without the code under test.
class VizBytes {
 public:
  VizBytes& i32(std::int32_t value) { return le(static_cast<std::uint32_t>(value), 4); }
  VizBytes& u64(std::uint64_t value) { return le(value, 8); }
  VizBytes& f64(double value) { return le(std::bit_cast<std::uint64_t>(value), 8); }
  VizBytes& f32(float value) { return le(std::bit_cast<std::uint32_t>(value), 4); }
  VizBytes& str(std::string_view text) {
    i32(static_cast<std::int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  VizBytes& floats(const std::vector<float>& values) {
    i32(static_cast<std::int32_t>(values.size()));
    for (float value : values) f32(value);
    return *this;
  }
  // The common body head: channel, element, offset, sequence, length.
  VizBytes& head(std::int32_t channel, std::int32_t element, std::int32_t offset,
                 std::uint64_t sequence, std::int32_t length) {
    return i32(channel).i32(element).i32(offset).u64(sequence).i32(length);
  }
  // Kind, body size, body.
  VizBytes& record(std::int32_t kind, const VizBytes& body) {
    i32(kind).i32(static_cast<std::int32_t>(body.bytes.size()));
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    return *this;
  }
  // A meter record whose levels are both `level`.
  VizBytes& meter(std::uint64_t sequence, double level) {
    return record(0, VizBytes().head(0, 0, 0, sequence, 0).f64(level).f64(level));
  }

  std::vector<std::uint8_t> bytes;

 private:
  VizBytes& le(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
};

}  // namespace qln::test
