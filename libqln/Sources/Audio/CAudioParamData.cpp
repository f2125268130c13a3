/*
 * Keeps a table of string and raw-byte items under integer indices, which parameters store as
 * doubles. Adding an item equal to one already held gives that item another reference instead of a
 * new index, and release drops it once no reference is left. save writes only the items the given
 * values refer to, renumbered 0 to n-1, and returns the old-to-new numbering so the caller can
 * rewrite its values. load replaces the whole table only after every item has been read.
 */
#include "Audio/CAudioParamData.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// Raw blocks are read in pieces, so a byte count taken from damaged data costs
// no more memory than the data behind it.
constexpr std::size_t kRawReadChunk = 4096;

}  // namespace

CErrorPtr CAudioParamDataItemString::save(COutputStream& stream) const {
  QLN_TRY(stream.writeString(text));
  return nullptr;
}

CErrorPtr CAudioParamDataItemString::load(CInputStream& stream) {
  std::string read;
  QLN_TRY(stream.readString(read));
  // Only text equal to the stored marker kStoredEmpty reads back as empty; save writes the text as
  // it stands.
  text = read == kStoredEmpty ? std::string() : std::move(read);
  return nullptr;
}

bool CAudioParamDataItemString::equals(const CAudioParamDataItem& other) const {
  const auto* typed = dynamic_cast<const CAudioParamDataItemString*>(&other);
  return typed && typed->text == text;
}

CErrorPtr CAudioParamDataItemRaw::save(COutputStream& stream) const {
  // A 32-bit byte count comes first, and empty data writes nothing after it.
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(bytes.size())));
  if (!bytes.empty()) QLN_TRY(stream.write(bytes.data(), bytes.size()));
  return nullptr;
}

CErrorPtr CAudioParamDataItemRaw::load(CInputStream& stream) {
  std::uint32_t count = 0;
  QLN_TRY(stream.readU32(count));
  std::vector<std::uint8_t> read;
  // A count of 10000 is read as 4096, 4096 and 1808 bytes, so a stream that ends early fails
  // before the full count is allocated.
  while (read.size() < count) {
    const std::size_t piece = std::min<std::size_t>(kRawReadChunk, count - read.size());
    const std::size_t at = read.size();
    read.resize(at + piece);
    QLN_TRY(stream.read(read.data() + at, piece));
  }
  // Replaced only after every byte was read.
  bytes = std::move(read);
  return nullptr;
}

bool CAudioParamDataItemRaw::equals(const CAudioParamDataItem& other) const {
  const auto* typed = dynamic_cast<const CAudioParamDataItemRaw*>(&other);
  return typed && typed->bytes == bytes;
}

std::int32_t CAudioParamData::toIndex(double value) {
  return CSafeRound::toInt<std::int32_t>(value);
}

// Clones every item and keeps the reference counts and highestIndex, so both copies hand out the
// same next index.
CAudioParamData::CAudioParamData(const CAudioParamData& other) : highestIndex(other.highestIndex) {
  for (const auto& [index, entry] : other.items) {
    items[index] = {entry.item->clone(), entry.references};
  }
}

CAudioParamData& CAudioParamData::operator=(const CAudioParamData& other) {
  if (this != &other) {
    // Copy first, then move, so a failing clone leaves this table unchanged.
    CAudioParamData copy(other);
    *this = std::move(copy);
  }
  return *this;
}

const std::string* CAudioParamData::stringAt(std::int32_t index) const {
  const auto* item = dynamic_cast<const CAudioParamDataItemString*>(itemAt(index));
  return item ? &item->value() : nullptr;
}

const CAudioParamDataItem* CAudioParamData::itemAt(std::int32_t index) const {
  const auto found = items.find(index);
  return found == items.end() ? nullptr : found->second.item.get();
}

std::int32_t CAudioParamData::addString(std::string_view value) {
  return addItem(CAudioParamDataItemString(std::string(value)));
}

std::int32_t CAudioParamData::addRaw(const std::vector<std::uint8_t>& value) {
  return addItem(CAudioParamDataItemRaw(value));
}

std::int32_t CAudioParamData::addItem(const CAudioParamDataItem& item) {
  // Linear search over all items; addString("a") twice returns the same index with two references.
  for (auto& [index, entry] : items) {
    if (entry.item->equals(item)) {
      ++entry.references;
      return index;
    }
  }
  return insert(item.clone());
}

std::int32_t CAudioParamData::insert(std::unique_ptr<CAudioParamDataItem> item) {
  // Indices are never reused: highestIndex only grows until clear resets it to -1, so the first
  // index after a clear is 0.
  items[++highestIndex] = {std::move(item), 1};
  return highestIndex;
}

void CAudioParamData::release(std::int32_t index) {
  const auto found = items.find(index);
  // An unknown index is ignored, and the last release erases the item.
  if (found != items.end() && --found->second.references <= 0) items.erase(found);
}

void CAudioParamData::clear() {
  items.clear();
  highestIndex = -1;
}

std::int32_t CAudioParamData::referencesOf(std::int32_t index) const {
  const auto found = items.find(index);
  return found == items.end() ? 0 : found->second.references;
}

CErrorPtr CAudioParamData::save(COutputStream& stream, std::span<const double> indices,
                                std::map<std::int32_t, std::int32_t>& numbering) const {
  numbering.clear();
  for (double value : indices) {
    // Values naming no item are dropped and repeats collapse. With values 7, 3, 7 and items 3 and
    // 7, numbering becomes {3: 0, 7: 1} and the count written is 2, since the map keeps old
    // indices in ascending order.
    if (items.count(toIndex(value))) numbering[toIndex(value)] = 0;
  }
  std::int32_t next = 0;
  for (auto& entry : numbering) entry.second = next++;
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(numbering.size())));
  for (const auto& [index, number] : numbering) {
    const CAudioParamDataItem& item = *items.at(index).item;
    QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(number)));
    QLN_TRY(stream.writeU32(item.type()));
    QLN_TRY(item.save(stream));
  }
  return nullptr;
}

CErrorPtr CAudioParamData::load(CInputStream& stream) {
  std::uint32_t count = 0;
  QLN_TRY(stream.readU32(count));
  // Read into a temporary so a failure part-way leaves this table as it was; each loaded item
  // starts with one reference.
  CAudioParamData read;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t index = 0;
    std::uint32_t type = 0;
    QLN_TRY(stream.readI32(index));
    QLN_TRY(stream.readU32(type));
    std::unique_ptr<CAudioParamDataItem> item;
    if (type == CAudioParamDataItem::kTypeString) {
      item = std::make_unique<CAudioParamDataItemString>();
    } else if (type == CAudioParamDataItem::kTypeRaw) {
      item = std::make_unique<CAudioParamDataItemRaw>();
    } else {
      // There is no reader for any other type, so loading stops here.
      return QLN_ERROR(kMsgTypeError, type);
    }
    QLN_TRY(item->load(stream));
    // A repeated index fails the whole load instead of replacing the earlier item.
    if (read.items.count(index)) return QLN_ERROR(kMsgDuplicateIndex, index);
    read.items[index] = {std::move(item), 1};
    read.highestIndex = std::max(read.highestIndex, index);
  }
  *this = std::move(read);
  return nullptr;
}

}  // namespace qln
