#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qln {

// One item of a parameter's data table: a string (type 1) or a raw byte
// block (type 2).
class CAudioParamDataItem {
 public:
  virtual ~CAudioParamDataItem() = default;
  virtual std::unique_ptr<CAudioParamDataItem> clone() const = 0;
  virtual bool isString() const = 0;
};

class CAudioParamDataItemString : public CAudioParamDataItem {
 public:
  explicit CAudioParamDataItemString(std::string value) : text(std::move(value)) {}
  std::unique_ptr<CAudioParamDataItem> clone() const override {
    return std::make_unique<CAudioParamDataItemString>(text);
  }
  bool isString() const override { return true; }
  const std::string& value() const { return text; }

 private:
  std::string text;
};

class CAudioParamDataItemRaw : public CAudioParamDataItem {
 public:
  explicit CAudioParamDataItemRaw(std::vector<std::uint8_t> value) : bytes(std::move(value)) {}
  std::unique_ptr<CAudioParamDataItem> clone() const override {
    return std::make_unique<CAudioParamDataItemRaw>(bytes);
  }
  bool isString() const override { return false; }
  const std::vector<std::uint8_t>& value() const { return bytes; }

 private:
  std::vector<std::uint8_t> bytes;
};

// The data table of a string or raw parameter: item index -> reference-counted
// item. Adding a value returns the index of an equal item when there is one.
class CAudioParamData {
 public:
  // The string of item `index`; null when there is none or it is not a string.
  const std::string* stringAt(std::int32_t index) const;
  // Adds one reference to an equal string item, or a new item; returns its index.
  std::int32_t addString(std::string_view value);
  std::int32_t addRaw(const std::vector<std::uint8_t>& value);
  // Drops one reference; the item goes with its last reference.
  void release(std::int32_t index);

 private:
  struct CEntry {
    std::unique_ptr<CAudioParamDataItem> item;
    std::int32_t references = 0;
  };
  std::map<std::int32_t, CEntry> items;
  std::int32_t highestIndex = -1;
};

}  // namespace qln
