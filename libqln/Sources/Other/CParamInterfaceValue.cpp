/*
 * Builds, compares, serialises and applies the records that carry parameter values through the
 * interface. Each record copies the parameter's layout (type, element size, single-group and
 * single-element flags) and holds its values as doubles. For float parameters these are the
 * numbers themselves; for others they are indices into the record's own item table, so the record
 * carries its items with it. write and read share one order: eight int32 fields, then the values
 * or items. applyTo turns a record back into a CAudioParamChange.
 */
#include "Other/CParamInterfaceValue.h"

#include <memory>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qln {

namespace {

bool isKnownType(std::int32_t type) {
  return type >= static_cast<std::int32_t>(CAudioParamDataType::kFloat) &&
         type <= static_cast<std::int32_t>(CAudioParamDataType::kRaw);
}

// Every non-string, non-float type gets a raw item; this empty item stands in wherever an index
// names no item.
std::unique_ptr<CAudioParamDataItem> emptyItemOf(CAudioParamDataType type) {
  if (type == CAudioParamDataType::kString) return std::make_unique<CAudioParamDataItemString>();
  return std::make_unique<CAudioParamDataItemRaw>();
}

}  // namespace

CParamInterfaceValue CParamInterfaceValue::withLayoutOf(const CAudioParamInfo& info) {
  CParamInterfaceValue record;
  record.dataType = info.dataType;
  record.elementSize = info.elementSize;
  record.isSingleGroup = info.isSingleGroup;
  record.isSingleElement = info.isSingleElement;
  return record;
}

CParamInterfaceValue CParamInterfaceValue::ofChange(const CAudioParamInfo& info,
                                                    const CAudioParamChange& change) {
  CParamInterfaceValue record = withLayoutOf(info);
  record.group = change.group;
  record.firstElement = change.firstElement;
  record.elementCount = change.elementCount;
  record.flags = change.flags;
  const std::int32_t count = change.valueCount();
  // Float changes, or changes without an item table, copy the numbers as they are. Otherwise each
  // number is an index into change.data, and the item it names is copied into this record's table,
  // with an empty item for an index that names none.
  if (change.dataType == CAudioParamDataType::kFloat || !change.data) {
    record.values.assign(change.values, change.values + count);
    return record;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    const CAudioParamDataItem* item =
        change.data->itemAt(CAudioParamData::toIndex(change.values[k]));
    record.values.push_back(record.table.addItem(item ? *item : *emptyItemOf(change.dataType)));
  }
  return record;
}

CParamInterfaceValue CParamInterfaceValue::ofElement(const CAudioParamInfo& info,
                                                     const CAudioParamStorage& storage,
                                                     std::int32_t group, std::int32_t element) {
  CParamInterfaceValue record = withLayoutOf(info);
  record.group = group;
  record.firstElement = element;
  record.elementCount = 1;
  // An element past the group's end reads as zeros, or as an empty item for non-float parameters.
  const bool present = element < storage.elementCount(group);
  std::vector<double> read;
  if (present) storage.readElements(group, element, 1, read);
  // Resizing to elementSize leaves exactly one element's worth of numbers, whatever the storage
  // returned.
  read.resize(static_cast<std::size_t>(info.elementSize), 0.0);
  if (storage.isFloat()) {
    record.values = std::move(read);
    return record;
  }
  const CAudioParamDataItem* item =
      present ? storage.data().itemAt(CAudioParamData::toIndex(read[0])) : nullptr;
  record.values.push_back(record.table.addItem(item ? *item : *emptyItemOf(info.dataType)));
  return record;
}

CParamInterfaceValue CParamInterfaceValue::ofWholeParam(const CAudioParamInfo& info) {
  CParamInterfaceValue record = withLayoutOf(info);
  record.firstElement = kWholeParam;
  record.flags = CAudioParamChange::kWholeList;
  return record;
}

CParamInterfaceValue CParamInterfaceValue::ofFloats(const CAudioParamInfo& info, std::int32_t group,
                                                    std::int32_t first,
                                                    std::vector<double> floats) {
  CParamInterfaceValue record = withLayoutOf(info);
  record.group = group;
  record.firstElement = first;
  // Integer division drops a trailing partial element. With elementSize 2 and five floats,
  // elementCount is 2 and the resize keeps four values.
  record.elementCount = static_cast<std::int32_t>(floats.size()) / info.elementSize;
  record.values = std::move(floats);
  record.values.resize(static_cast<std::size_t>(record.elementCount * info.elementSize));
  return record;
}

CParamInterfaceValue CParamInterfaceValue::ofStrings(const CAudioParamInfo& info,
                                                     std::int32_t group, std::int32_t first,
                                                     const std::vector<std::string>& texts) {
  CParamInterfaceValue record = withLayoutOf(info);
  record.group = group;
  record.firstElement = first;
  record.elementCount = static_cast<std::int32_t>(texts.size());
  for (const std::string& text : texts) record.values.push_back(record.table.addString(text));
  return record;
}

bool CParamInterfaceValue::hasLayoutOf(const CAudioParamInfo& info) const {
  return dataType == info.dataType && elementSize == info.elementSize &&
         isSingleGroup == info.isSingleGroup && isSingleElement == info.isSingleElement;
}

double CParamInterfaceValue::value(std::int32_t k, std::int32_t index) const {
  // Positions past the stored values read as 0.0 instead of out of range. With elementSize 2,
  // value(1, 1) reads position 3.
  const std::size_t at = static_cast<std::size_t>(k * elementSize + index);
  return at < values.size() ? values[at] : 0.0;
}

std::string CParamInterfaceValue::text(std::int32_t k) const {
  // An index that names no string gives an empty string.
  const std::string* found = table.stringAt(CAudioParamData::toIndex(value(k)));
  return found ? *found : std::string();
}

CErrorPtr CParamInterfaceValue::write(COutputStream& stream) const {
  QLN_TRY(stream.writeI32(static_cast<std::int32_t>(dataType)));
  QLN_TRY(stream.writeI32(elementSize));
  QLN_TRY(stream.writeI32(isSingleGroup ? 1 : 0));
  QLN_TRY(stream.writeI32(isSingleElement ? 1 : 0));
  QLN_TRY(stream.writeI32(group));
  QLN_TRY(stream.writeI32(firstElement));
  QLN_TRY(stream.writeI32(elementCount));
  QLN_TRY(stream.writeI32(flags));
  // Float records write every value as a double. Others write each item through its own save,
  // using an empty item where the index names none, so the reader can rebuild the table.
  if (dataType == CAudioParamDataType::kFloat) {
    for (double v : values) QLN_TRY(stream.writeDouble(v));
    return nullptr;
  }
  for (double index : values) {
    const CAudioParamDataItem* item = table.itemAt(CAudioParamData::toIndex(index));
    QLN_TRY(item ? item->save(stream) : emptyItemOf(dataType)->save(stream));
  }
  return nullptr;
}

CErrorPtr CParamInterfaceValue::read(CInputStream& stream) {
  // Everything is read into a local record and moved into *this only after the last value, so a
  // failed read leaves this record unchanged.
  CParamInterfaceValue read;
  std::int32_t type = 0;
  std::int32_t singleGroup = 0;
  std::int32_t singleElement = 0;
  std::int32_t flagWord = 0;
  QLN_TRY(stream.readI32(type));
  QLN_TRY(stream.readI32(read.elementSize));
  QLN_TRY(stream.readI32(singleGroup));
  QLN_TRY(stream.readI32(singleElement));
  QLN_TRY(stream.readI32(read.group));
  QLN_TRY(stream.readI32(read.firstElement));
  QLN_TRY(stream.readI32(read.elementCount));
  QLN_TRY(stream.readI32(flagWord));
  const bool isFloat = type == static_cast<std::int32_t>(CAudioParamDataType::kFloat);
  // Rejects unknown types, element sizes below 1, non-float records wider than one number, and
  // negative counts, before any value is read.
  if (!isKnownType(type) || read.elementSize < 1 || (!isFloat && read.elementSize != 1) ||
      read.elementCount < 0) {
    return QLN_ERROR(kMsgInvalidRecord, read.elementSize, type, read.elementCount);
  }
  read.dataType = static_cast<CAudioParamDataType>(type);
  read.isSingleGroup = singleGroup != 0;
  read.isSingleElement = singleElement != 0;
  read.flags = static_cast<std::uint8_t>(flagWord);
  // Read value by value, so a count the data does not back fails at the end
  // of the data instead of reserving memory for it.
  const std::int64_t count = static_cast<std::int64_t>(read.elementCount) * read.elementSize;
  // The product is formed in 64 bits, so a large count times the element size cannot overflow
  // int32.
  for (std::int64_t k = 0; k < count; ++k) {
    if (isFloat) {
      double v = 0.0;
      QLN_TRY(stream.readDouble(v));
      read.values.push_back(v);
      continue;
    }
    std::unique_ptr<CAudioParamDataItem> item = emptyItemOf(read.dataType);
    QLN_TRY(item->load(stream));
    read.values.push_back(read.table.addItem(*item));
  }
  *this = std::move(read);
  return nullptr;
}

CErrorPtr CParamInterfaceValue::applyTo(CAudioParam& param, CObject* source,
                                        CAudioParamGuard& guard) const {
  CAudioParamChange change;
  change.group = group;
  change.firstElement = firstElement;
  change.elementCount = elementCount;
  change.flags = flags;
  change.source = source;
  change.elementSize = elementSize;
  change.dataType = dataType;
  change.values = values.data();
  // Non-float changes point at this record's table, so the indices in values resolve against it.
  // The change only borrows the record's values and table for the duration of the call.
  change.data = dataType == CAudioParamDataType::kFloat ? nullptr : &table;
  QLN_TRY(param.applyChange(change, &guard));
  return nullptr;
}

}  // namespace qln
