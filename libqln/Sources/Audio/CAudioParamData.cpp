#include "Audio/CAudioParamData.h"

namespace qln {

namespace {

template <class TItem, class TValue>
bool holds(const CAudioParamDataItem& item, const TValue& value) {
  const auto* typed = dynamic_cast<const TItem*>(&item);
  return typed && typed->value() == value;
}

}  // namespace

const std::string* CAudioParamData::stringAt(std::int32_t index) const {
  const auto found = items.find(index);
  if (found == items.end()) return nullptr;
  const auto* item = dynamic_cast<const CAudioParamDataItemString*>(found->second.item.get());
  return item ? &item->value() : nullptr;
}

std::int32_t CAudioParamData::addString(std::string_view value) {
  for (auto& [index, entry] : items) {
    if (holds<CAudioParamDataItemString>(*entry.item, value)) {
      ++entry.references;
      return index;
    }
  }
  items[++highestIndex] = {std::make_unique<CAudioParamDataItemString>(std::string(value)), 1};
  return highestIndex;
}

std::int32_t CAudioParamData::addRaw(const std::vector<std::uint8_t>& value) {
  for (auto& [index, entry] : items) {
    if (holds<CAudioParamDataItemRaw>(*entry.item, value)) {
      ++entry.references;
      return index;
    }
  }
  items[++highestIndex] = {std::make_unique<CAudioParamDataItemRaw>(value), 1};
  return highestIndex;
}

void CAudioParamData::release(std::int32_t index) {
  const auto found = items.find(index);
  if (found != items.end() && --found->second.references <= 0) items.erase(found);
}

}  // namespace qln
