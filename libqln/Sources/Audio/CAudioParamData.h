#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

class CInputStream;
class COutputStream;

// One item of a parameter's data table: a string (type 1) or a raw byte
// block (type 2).
class CAudioParamDataItem {
 public:
  // The item types of the data table record.
  enum CType : std::uint32_t {
    kTypeString = 1,
    kTypeRaw = 2,
  };

  virtual ~CAudioParamDataItem() = default;
  virtual std::unique_ptr<CAudioParamDataItem> clone() const = 0;
  // Writes the item's body (without index and type).
  virtual CErrorPtr save(COutputStream& stream) const = 0;
  // Reads the item's body; the item is unchanged when reading fails.
  virtual CErrorPtr load(CInputStream& stream) = 0;
  virtual bool isString() const = 0;

  CType type() const { return isString() ? kTypeString : kTypeRaw; }
  virtual bool equals(const CAudioParamDataItem& other) const = 0;
};

class CAudioParamDataItemString : public CAudioParamDataItem {
 public:
  // A stored string of a single blank stands for the empty string.
  static constexpr std::string_view kStoredEmpty = " ";

  explicit CAudioParamDataItemString(std::string value = {}) : text(std::move(value)) {}
  std::unique_ptr<CAudioParamDataItem> clone() const override {
    return std::make_unique<CAudioParamDataItemString>(text);
  }
  CErrorPtr save(COutputStream& stream) const override;
  CErrorPtr load(CInputStream& stream) override;
  bool isString() const override { return true; }
  bool equals(const CAudioParamDataItem& other) const override;
  const std::string& value() const { return text; }

 private:
  std::string text;
};

class CAudioParamDataItemRaw : public CAudioParamDataItem {
 public:
  explicit CAudioParamDataItemRaw(std::vector<std::uint8_t> value = {}) : bytes(std::move(value)) {}
  std::unique_ptr<CAudioParamDataItem> clone() const override {
    return std::make_unique<CAudioParamDataItemRaw>(bytes);
  }
  CErrorPtr save(COutputStream& stream) const override;
  CErrorPtr load(CInputStream& stream) override;
  bool isString() const override { return false; }
  bool equals(const CAudioParamDataItem& other) const override;
  const std::vector<std::uint8_t>& value() const { return bytes; }

 private:
  std::vector<std::uint8_t> bytes;
};

// The data table of a string or raw parameter: item index -> reference-counted
// item. Adding a value returns the index of an equal item when there is one.
// Copies are deep. Guarded by the owner (the parameter's lock).
class CAudioParamData {
 public:
  static constexpr const char* kMsgTypeError =
      "@qlnstr_CAudioParamData_load_TypeError Unknown data type %1 encountered";
  static constexpr const char* kMsgDuplicateIndex =
      "@qlnstr_CAudioParamData_load_DuplicateIndex Data item index %1 appears twice.";

  // The item index a stored value stands for (values are doubles).
  static std::int32_t toIndex(double value);

  CAudioParamData() = default;
  CAudioParamData(const CAudioParamData& other);
  CAudioParamData& operator=(const CAudioParamData& other);
  CAudioParamData(CAudioParamData&&) noexcept = default;
  CAudioParamData& operator=(CAudioParamData&&) noexcept = default;

  // The string of item `index`; null when there is none or it is not a string.
  const std::string* stringAt(std::int32_t index) const;
  // The item at `index`; null when there is none.
  const CAudioParamDataItem* itemAt(std::int32_t index) const;
  // Adds one reference to an equal string item, or a new item; returns its index.
  std::int32_t addString(std::string_view value);
  std::int32_t addRaw(const std::vector<std::uint8_t>& value);
  // Adds one reference to an item equal to `item`, or a copy of it.
  std::int32_t addItem(const CAudioParamDataItem& item);
  // Drops one reference; the item goes with its last reference.
  void release(std::int32_t index);
  void clear();

  std::size_t itemCount() const { return items.size(); }
  // References held on item `index`; 0 when there is none.
  std::int32_t referencesOf(std::int32_t index) const;

  // The data table record of the items `indices` (each written once, in
  // increasing index order; indices without an item are left out). The
  // items are numbered from 0 in that order, so equal values always save as
  // equal bytes whatever the table's history; `numbering` maps each saved
  // index to its number in the record.
  CErrorPtr save(COutputStream& stream, std::span<const double> indices,
                 std::map<std::int32_t, std::int32_t>& numbering) const;
  // Reads a data table record into a fresh table (one reference per item),
  // replacing this table only when the whole record was read.
  CErrorPtr load(CInputStream& stream);

 private:
  struct CEntry {
    std::unique_ptr<CAudioParamDataItem> item;
    std::int32_t references = 0;
  };
  std::int32_t insert(std::unique_ptr<CAudioParamDataItem> item);

  std::map<std::int32_t, CEntry> items;
  std::int32_t highestIndex = -1;
};

}  // namespace qln
