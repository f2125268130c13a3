/*
 * Keeps a parameter's values per group as flat rows of doubles, valuesPerElement per element, plus
 * a copy of group 0 that answers reads of elements a row does not hold. For float parameters the
 * doubles are the values; for other types they are indexes into `table`, and each row copy or drop
 * is paired with addItem or release on it. Values enter through write, parseDefValues or load; the
 * text is scanned and the record read in full before anything here changes, so a failure leaves
 * the storage as it was.
 */
#include "Audio/CAudioParamStorage.h"

#include <map>

#include <algorithm>
#include <string>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qln {

namespace {

// Text made only of separators gives an empty view instead of reaching the length arithmetic with
// npos.
std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(CAudioParamStorage::kValueSeparator);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(CAudioParamStorage::kValueSeparator) - first + 1);
}

// Scans the default values text character by character; see parseDefValues.
class CDefValuesScanner {
 public:
  CDefValuesScanner(const CAudioParamInfo& parameterInfo, CAudioParamData& valueTable)
      : info(parameterInfo), table(valueTable) {}

  // Blanks split values only when an element has several values; for single-value parameters they
  // stay in the token, so a string default may contain them.
  CErrorPtr scan(std::string_view text, std::vector<std::vector<double>>& groups) {
    const bool blanksSeparate = info.elementSize > 1;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      const char c = text[pos];
      if (c == CAudioParamStorage::kGroupSeparator) {
        QLN_TRY(endGroup(pos, groups, false));
      } else if (c == CAudioParamStorage::kElementSeparator) {
        QLN_TRY(endElement(pos));
      } else if (c == CAudioParamStorage::kValueSeparator && blanksSeparate) {
        QLN_TRY(endValue());
      } else {
        token += c;
      }
    }
    QLN_TRY(endGroup(text.size(), groups, true));
    return nullptr;
  }

 private:
  bool isFloat() const { return info.dataType == CAudioParamDataType::kFloat; }

  // Float tokens are trimmed, other types taken as written; an empty piece adds nothing, so
  // repeated blanks make no values. Raw defaults are always empty items, and a missing converter
  // or unparsable text fails.
  CErrorPtr endValue() {
    const std::string_view piece = isFloat() ? trimmedBlanks(token) : std::string_view(token);
    if (piece.empty()) return nullptr;
    const auto k = static_cast<std::int32_t>(element.size());
    if (k >= info.elementSize) return QLN_ERROR(CAudioParamStorage::kMsgDefValuesError);
    if (info.dataType == CAudioParamDataType::kString) {
      element.push_back(table.addString(piece));
    } else if (info.dataType == CAudioParamDataType::kRaw) {
      element.push_back(table.addRaw({}));
    } else {
      const CAudioParamConverter* converter = info.elements[k].converter;
      bool parsed = false;
      const double value = converter ? converter->textToValue(info, k, piece, &parsed) : 0.0;
      if (!parsed) return QLN_ERROR(CAudioParamStorage::kMsgDefValuesError);
      element.push_back(value);
    }
    token.clear();
    return nullptr;
  }

  CErrorPtr endElement(std::size_t pos) {
    QLN_TRY(endValue());
    // Elements must be complete: with elementSize 3, the text "1 2" ends with two values and
    // fails, reporting the position where the element ended.
    if (static_cast<std::int32_t>(element.size()) < info.elementSize) {
      return QLN_ERROR(CAudioParamStorage::kMsgNoElements, static_cast<unsigned long>(pos));
    }
    group.insert(group.end(), element.begin(), element.end());
    element.clear();
    return nullptr;
  }

  // An empty group between two group separators stays an empty group; a
  // separator that ends the text opens no further group.
  CErrorPtr endGroup(std::size_t pos, std::vector<std::vector<double>>& groups, bool atEnd) {
    // Text of only blanks counts as nothing pending, so empty text yields no group and no
    // defaults.
    const bool nothingPending = element.empty() && trimmedBlanks(token).empty();
    if (nothingPending && group.empty()) {
      token.clear();
      if (!atEnd) groups.emplace_back();
      return nullptr;
    }
    QLN_TRY(endElement(pos));
    groups.push_back(std::move(group));
    group.clear();
    return nullptr;
  }

  const CAudioParamInfo& info;
  CAudioParamData& table;
  std::string token;
  std::vector<double> element;
  std::vector<double> group;
};

}  // namespace

// What a storage record holds, read in full before the storage changes.
struct CAudioParamStorage::CRecordGroups {
  // The record's own table; for non-float types the group values index into it.
  CAudioParamData savedTable;
  std::vector<std::vector<double>> groups;
};

CAudioParamStorage::CAudioParamStorage() : type(CAudioParamDataType::kFloat) {}
CAudioParamStorage::~CAudioParamStorage() = default;
CAudioParamStorage::CAudioParamStorage(const CAudioParamStorage& other) = default;
CAudioParamStorage& CAudioParamStorage::operator=(const CAudioParamStorage& other) = default;
CAudioParamStorage::CAudioParamStorage(CAudioParamStorage&&) noexcept = default;
CAudioParamStorage& CAudioParamStorage::operator=(CAudioParamStorage&&) noexcept = default;

// Drops all values and table entries, so nothing stored under the old layout survives.
void CAudioParamStorage::setLayout(std::int32_t newElementSize, CAudioParamDataType newDataType,
                                   bool newIsSingleGroup, bool newIsSingleElement) {
  valuesPerElement = newElementSize;
  type = newDataType;
  singleGroup = newIsSingleGroup;
  singleElement = newIsSingleElement;
  table.clear();
  groups.clear();
  defaultElements.clear();
}

bool CAudioParamStorage::isFloat() const {
  return type == CAudioParamDataType::kFloat;
}

// Whole elements in the row (kReservedGroup: the default row); a group past the stored ones has 0.
std::int32_t CAudioParamStorage::elementCount(std::int32_t group) const {
  const std::vector<double>* values = source(group);
  return values ? static_cast<std::int32_t>(values->size()) / valuesPerElement : 0;
}

std::int32_t CAudioParamStorage::defaultElementCount() const {
  return static_cast<std::int32_t>(defaultElements.size()) / valuesPerElement;
}

const std::vector<double>* CAudioParamStorage::source(std::int32_t group) const {
  if (group == CAudioParamChange::kReservedGroup) return &defaultElements;
  if (group < 0 || group >= groupCount()) return nullptr;
  return &groups[static_cast<std::size_t>(group)];
}

// Element 0's default stands in for an element the defaults lack: with two default elements,
// element 5 reads element 0. Null when there are no defaults.
const double* CAudioParamStorage::defaultElementFor(std::int32_t element) const {
  const std::int32_t count = defaultElementCount();
  if (count == 0) return nullptr;
  const std::int32_t chosen = element >= 0 && element < count ? element : 0;
  return defaultElements.data() + static_cast<std::size_t>(chosen * valuesPerElement);
}

// Falls back from the group's row to defaultElementFor, then to 0.0; an index outside the element
// also gives 0.0.
double CAudioParamStorage::value(std::int32_t group, std::int32_t element,
                                 std::int32_t index) const {
  if (index < 0 || index >= valuesPerElement) return 0.0;
  const std::vector<double>* values = source(group);
  if (values && element >= 0 && element < elementCount(group)) {
    return (*values)[static_cast<std::size_t>(element * valuesPerElement + index)];
  }
  const double* fallback = defaultElementFor(element);
  return fallback ? fallback[index] : 0.0;
}

void CAudioParamStorage::readElements(std::int32_t group, std::int32_t first, std::int32_t count,
                                      std::vector<double>& out) const {
  out.clear();
  for (std::int32_t element = first; element < first + count; ++element) {
    for (std::int32_t index = 0; index < valuesPerElement; ++index) {
      out.push_back(value(group, element, index));
    }
  }
}

// Unlike source, a group past the end is created, with empty rows in between.
std::vector<double>* CAudioParamStorage::target(std::int32_t group) {
  if (group == CAudioParamChange::kReservedGroup) return &defaultElements;
  if (group >= groupCount()) setGroupCount(group + 1);
  return &groups[static_cast<std::size_t>(group)];
}

// For non-float types each incoming value is an index into the change's table; its item is copied
// into `table` and the value becomes the new index, and an unresolved index becomes an empty
// string or raw item.
void CAudioParamStorage::mapValues(const CAudioParamChange& change, std::vector<double>& mapped) {
  mapped.assign(change.values, change.values + change.valueCount());
  if (isFloat()) return;
  for (double& value : mapped) {
    const CAudioParamDataItem* item =
        change.data ? change.data->itemAt(CAudioParamData::toIndex(value)) : nullptr;
    if (item) {
      value = table.addItem(*item);
    } else if (type == CAudioParamDataType::kString) {
      value = table.addString({});
    } else {
      value = table.addRaw({});
    }
  }
}

void CAudioParamStorage::releaseValues(const std::vector<double>& values) {
  if (isFloat()) return;
  for (double value : values) table.release(CAudioParamData::toIndex(value));
}

// Values copied from stored rows get their item added again, so each copy has its own use to match
// the release it later gets.
void CAudioParamStorage::retainValues(const std::vector<double>& values) {
  if (isFloat()) return;
  for (double value : values) {
    if (const CAudioParamDataItem* item = table.itemAt(CAudioParamData::toIndex(value))) {
      table.addItem(*item);
    }
  }
}

void CAudioParamStorage::write(const CAudioParamChange& change) {
  if (change.group < 0 || change.firstElement < 0 || change.elementCount < 0) return;
  std::vector<double> mapped;
  mapValues(change, mapped);
  std::vector<double>& values = *target(change.group);
  // A whole list replaces the row after its old values are released.
  if (change.isWholeList()) {
    releaseValues(values);
    values = std::move(mapped);
    return;
  }
  // A partial change pads the row with defaults up to firstElement, releases only the stored
  // values it overwrites, then grows and copies. With 2 values per element, a one-element row and
  // one element written at 3: elements 1 and 2 come from the defaults (size 6), nothing is
  // released, and the row grows to 8.
  const auto size = static_cast<std::size_t>(valuesPerElement);
  const auto first = static_cast<std::size_t>(change.firstElement) * size;
  std::vector<double> gap;
  for (auto element = static_cast<std::int32_t>(values.size() / size);
       static_cast<std::size_t>(element) * size < first; ++element) {
    const double* fallback = defaultElementFor(element);
    for (std::size_t index = 0; index < size; ++index)
      gap.push_back(fallback ? fallback[index] : 0.0);
  }
  retainValues(gap);
  values.insert(values.end(), gap.begin(), gap.end());
  const std::size_t end = std::min(values.size(), first + mapped.size());
  releaseValues(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(first),
                                    values.begin() + static_cast<std::ptrdiff_t>(end)));
  if (values.size() < first + mapped.size()) values.resize(first + mapped.size());
  std::copy(mapped.begin(), mapped.end(), values.begin() + static_cast<std::ptrdiff_t>(first));
}

void CAudioParamStorage::setGroupCount(std::int32_t count) {
  const auto wanted = static_cast<std::size_t>(std::max(count, 0));
  while (groups.size() > wanted) {
    releaseValues(groups.back());
    groups.pop_back();
  }
  groups.resize(wanted);
}

// The default row follows group 0; the old copy is released and the new one retained, since it
// holds table indexes of its own.
void CAudioParamStorage::rebuildDefaultElements() {
  releaseValues(defaultElements);
  defaultElements = groups.empty() ? std::vector<double>() : groups.front();
  retainValues(defaultElements);
}

// defaultElements is cleared before `table` is replaced, so rebuildDefaultElements does not
// release old indexes against the new table.
CErrorPtr CAudioParamStorage::parseDefValues(std::string_view text, const CAudioParamInfo& info) {
  CAudioParamData parsedTable;
  std::vector<std::vector<double>> parsedGroups;
  CDefValuesScanner scanner(info, parsedTable);
  QLN_TRY(scanner.scan(text, parsedGroups));
  defaultElements.clear();
  table = std::move(parsedTable);
  groups = std::move(parsedGroups);
  rebuildDefaultElements();
  return nullptr;
}

// A negative group saves all rows; any other saves that row, or an empty one when it is not
// stored. Float rows are written as an element count plus doubles, others as a value count plus
// indexes renumbered after the table entries they use.
CErrorPtr CAudioParamStorage::save(COutputStream& stream, std::int32_t group) const {
  std::vector<const std::vector<double>*> saved;
  if (group < 0) {
    for (const std::vector<double>& values : groups) saved.push_back(&values);
  } else {
    static const std::vector<double> kNoValues;
    const std::vector<double>* values = source(group);
    saved.push_back(values ? values : &kNoValues);
  }
  QLN_TRY(stream.writeU32(kVersion));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(valuesPerElement)));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(type)));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(saved.size())));
  if (isFloat()) {
    for (const std::vector<double>* values : saved) {
      QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(values->size()) /
                              static_cast<std::uint32_t>(valuesPerElement)));
      for (double value : *values) QLN_TRY(stream.writeDouble(value));
    }
    return nullptr;
  }
  std::vector<double> used;
  for (const std::vector<double>* values : saved)
    used.insert(used.end(), values->begin(), values->end());
  // Maps this table's indexes to the numbers table.save gave; an unnumbered index is written
  // unchanged.
  std::map<std::int32_t, std::int32_t> numbering;
  QLN_TRY(table.save(stream, used, numbering));
  for (const std::vector<double>* values : saved) {
    QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(values->size())));
    for (double value : *values) {
      const std::int32_t index = CAudioParamData::toIndex(value);
      const auto numbered = numbering.find(index);
      const std::int32_t written = numbered == numbering.end() ? index : numbered->second;
      QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(written)));
    }
  }
  return nullptr;
}

// Version, values per element and type must match this storage's, and each non-float index must
// name an item of the record's table.
CErrorPtr CAudioParamStorage::readRecord(CInputStream& stream, CRecordGroups& record) const {
  std::uint32_t version = 0;
  std::uint32_t storedSize = 0;
  std::uint32_t storedType = 0;
  QLN_TRY(stream.readU32(version));
  if (version != kVersion) return QLN_ERROR(kMsgVersionError, version);
  QLN_TRY(stream.readU32(storedSize));
  QLN_TRY(stream.readU32(storedType));
  if (storedSize != static_cast<std::uint32_t>(valuesPerElement) ||
      storedType != static_cast<std::uint32_t>(type)) {
    return QLN_ERROR(kMsgFormatError, storedSize, storedType, valuesPerElement,
                     static_cast<int>(type));
  }
  std::uint32_t count = 0;
  QLN_TRY(stream.readU32(count));
  if (!isFloat()) QLN_TRY(record.savedTable.load(stream));
  for (std::uint32_t g = 0; g < count; ++g) {
    std::uint32_t elements = 0;
    QLN_TRY(stream.readU32(elements));
    std::vector<double> values;
    // Float groups store an element count, others a value count; the 64-bit product cannot wrap.
    const std::uint64_t valueCount =
        isFloat() ? std::uint64_t{elements} * storedSize : std::uint64_t{elements};
    for (std::uint64_t i = 0; i < valueCount; ++i) {
      double value = 0.0;
      if (isFloat()) {
        QLN_TRY(stream.readDouble(value));
      } else {
        std::uint32_t index = 0;
        QLN_TRY(stream.readU32(index));
        if (!record.savedTable.itemAt(static_cast<std::int32_t>(index))) {
          return QLN_ERROR(kMsgIndexError, index);
        }
        value = static_cast<double>(index);
      }
      values.push_back(value);
    }
    record.groups.push_back(std::move(values));
  }
  return nullptr;
}

// Existing groups are released, then each record row is written as a whole list from the record's
// table, so its items are copied into `table`.
CErrorPtr CAudioParamStorage::load(CInputStream& stream) {
  CRecordGroups record;
  QLN_TRY(readRecord(stream, record));
  setGroupCount(0);
  for (std::vector<double>& values : record.groups) {
    CAudioParamChange change;
    change.group = groupCount();
    change.elementSize = valuesPerElement;
    change.elementCount = static_cast<std::int32_t>(values.size()) / valuesPerElement;
    change.dataType = type;
    change.values = values.data();
    change.data = &record.savedTable;
    change.flags = CAudioParamChange::kWholeList;
    write(change);
  }
  return nullptr;
}

}  // namespace qln
