#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

class CAppData;
class CApplication;
class CObject;

// An application-data item as the data definitions declare it: an object
// named "appdata" whose `file` reads "<relative file>|<resource name>", as in
// "../uicolor-presets|AppDataGlobal_uicolor-presets". The resource name's
// prefix chooses the store and the rest of it is the
// item's name; the embedded resource is the item's default. The relative
// file is taken from the folder the maker's plug-ins share (the group
// store's folder) and must name the item's file in its store's folder, so
// a declaration can never point a store at another file.
//
// Users name an item by the object that holds its declaration: a name
// starting with "/" is looked up from the root (of the asking object's tree,
// then of the shared tree), any other name relative to the asking object and
// then to each of its ancestors in turn, the shared tree's root last.
// [any thread] once the trees are built.
class CAppDataItem {
 public:
  static constexpr const char* kDeclarationName = "appdata";
  static constexpr const char* kAttrFile = "file";
  static constexpr char kFileSeparator = '|';
  static constexpr char kRootMark = '/';

  static constexpr const char* kMsgMalformed =
      "@qlnstr_CAppDataItem_parse_Malformed Application data declaration '%1' is not "
      "\"<relative file>|<resource name>\".";
  static constexpr const char* kMsgUnknownStore =
      "@qlnstr_CAppDataItem_parse_UnknownStore Application data resource '%1' names no store "
      "(its prefix must be AppDataGlobal_, AppDataGroup_ or AppDataLocal_).";
  static constexpr const char* kMsgFileMismatch =
      "@qlnstr_CAppDataItem_parse_FileMismatch Application data file '%1' is not the file of "
      "item '%2' in the %3 store.";
  static constexpr const char* kMsgNotDeclared =
      "@qlnstr_CAppDataItem_find_NotDeclared Application data item '%1' is not declared.";

  // Parses a declaration's `file` text against the application's stores.
  static CErrorPtr parse(std::string_view fileText, CApplication& application, CAppDataItem& item);
  // The item `storeName` names as seen from `asking`: empty when nothing is
  // declared under that name or no application runs; an error when the
  // declaration found is malformed (the error names the declaring object).
  static CErrorPtr find(CObject& asking, std::string_view storeName,
                        std::optional<CAppDataItem>& found);

  CAppData& store() const { return *itemStore; }
  const std::string& name() const { return itemName; }

  // The item's content, as CAppData::readItem gives it.
  CErrorPtr read(std::vector<std::uint8_t>& content) const;
  CErrorPtr read(std::span<const std::uint32_t> blockIds, std::vector<std::uint8_t>& content) const;
  // The embedded default alone, for a reader that refuses the user's file.
  CErrorPtr readDefault(std::vector<std::uint8_t>& content) const;
  CErrorPtr write(std::uint32_t blockId, std::span<const std::uint8_t> content) const;

 private:
  CAppData* itemStore = nullptr;
  std::string itemName;
};

}  // namespace qln
