#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"
#include "Core/CResourceMap.h"

namespace qln {

class CAudioParamDef;
class CObject;

// The product's parameter definitions as the plug-in itself loads them: the
// application object started on a resource directory that the tool builds
// from files (the compiled definitions as "SharedData.xml", the stored preset
// lists that definitions name as state names). User data is never read: the
// application's data folder is one that does not exist.
// One at a time per process, since it owns the application object.
class CBankDefinitions {
 public:
  // A resource argument: NAME=FILE, or NAME= for an empty stored preset list.
  static constexpr char kAssign = '=';

  static constexpr const char* kMsgResourceArg =
      "@qlnstr_CBankDefinitions_addResource_Argument Resource argument '%1' is not NAME=FILE.";
  static constexpr const char* kMsgNoDefinition =
      "@qlnstr_CBankDefinitions_find_NoDefinition No parameter definition '%1'.";

  CBankDefinitions() = default;
  CBankDefinitions(const CBankDefinitions&) = delete;
  CBankDefinitions& operator=(const CBankDefinitions&) = delete;
  ~CBankDefinitions();

  // The bytes a resource holds (for the definitions: what qlnc writes).
  void addResource(std::string_view name, std::vector<std::uint8_t> bytes);
  // An empty stored preset list ("alst" block of version 1 and an empty
  // bank): it stands for the list being compiled, which the definitions
  // may already name for their state names.
  CErrorPtr addEmptyList(std::string_view name);
  // NAME=FILE or NAME= (see kAssign).
  CErrorPtr addResourceArgument(std::string_view argument);

  // Starts the application on the resources added so far.
  CErrorPtr start();
  // The definition at `path` in the shared tree ("audio.modMain.oversampling").
  CErrorPtr find(std::string_view path, const CAudioParamDef*& definition) const;

 private:
  std::vector<std::string> names;
  // Each: u32 length, then the bytes, as a resource directory holds them.
  std::vector<std::vector<std::uint8_t>> blobs;
  std::vector<CResourceEntry> directory;
  bool started = false;
};

}  // namespace qln
