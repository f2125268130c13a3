/*
 * Builds the resource directory that the application object starts on, and looks up parameter
 * definitions in that application's shared tree. Resources are added first, each kept as a name
 * and a length-prefixed blob at the same index. start then lays out directory entries that point
 * into those stored names and blobs, which must stay unchanged while the application uses them,
 * and starts the application. find works only after a successful start; until then it gives the
 * not-found error.
 */
#include "CBankDefinitions.h"

#include <filesystem>

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioPresetBank.h"
#include "CToolFiles.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "EmberlineCreatorTables.h"

namespace qln {

namespace {

// Below the temporary folder and never created, so no user item can be found.
constexpr const char* kNoDataFolder = "qlnbank-no-user-data";

}  // namespace

// started is set once create succeeds, so an application whose init then failed is still destroyed
// here.
CBankDefinitions::~CBankDefinitions() {
  if (started) CApplication::destroy();
}

// The blob is the byte count as a little-endian u32, then the bytes: 3 bytes give the u32 3
// followed by those 3 bytes. The name and the blob are appended together, so index i pairs them.
void CBankDefinitions::addResource(std::string_view name, std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> blob(CLittleEndian::kU32Bytes);
  CLittleEndian::storeU32(blob.data(), static_cast<std::uint32_t>(bytes.size()));
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  names.emplace_back(name);
  blobs.push_back(std::move(blob));
}

// The list block of a default-constructed bank, in the same form as any other resource.
CErrorPtr CBankDefinitions::addEmptyList(std::string_view name) {
  CWriteSeqBuffer out;
  QLN_TRY(CAudioPresetBank().writeListBlock(out));
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  addResource(name, std::move(bytes));
  return nullptr;
}

// Splits at the first '=', so the name never holds one but the file may: 'A=b=c' reads file 'b=c',
// and 'A=' adds an empty list named 'A'.
CErrorPtr CBankDefinitions::addResourceArgument(std::string_view argument) {
  const std::size_t assign = argument.find(kAssign);
  if (assign == std::string_view::npos || assign == 0) {
    return QLN_ERROR(kMsgResourceArg, argument);
  }
  const std::string_view name = argument.substr(0, assign);
  const std::string_view file = argument.substr(assign + 1);
  if (file.empty()) return QLN_PASS(addEmptyList(name));
  std::vector<std::uint8_t> bytes;
  QLN_TRY(CToolFiles::read(file, bytes));
  addResource(name, std::move(bytes));
  return nullptr;
}

// Rebuilt on each call from every resource added so far.
CErrorPtr CBankDefinitions::start() {
  directory.clear();
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    directory.push_back({blobs[i].data(), names[i].c_str()});
  }
  // The null pair ends the directory.
  directory.push_back({nullptr, nullptr});
  CApplicationSetup setup;
  setup.creatorTables = emberlineCreatorTables();
  setup.resources = directory.data();
  // With the error code, temp_directory_path does not throw; on failure it gives an empty path,
  // leaving the bare folder name.
  std::error_code failure;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(failure);
  setup.dataFolder = (temporary / kNoDataFolder).string();
  QLN_TRY(CApplication::create(setup));
  started = true;
  QLN_TRY(CApplication::instance()->init());
  return nullptr;
}

// Every step allows null, so a missing application, shared object or object at the path, or an
// object that is no parameter definition, gives the same error; definition is set only on success.
CErrorPtr CBankDefinitions::find(std::string_view path, const CAudioParamDef*& definition) const {
  CApplication* application = CApplication::instance();
  CObject* root = application ? application->sharedObject() : nullptr;
  CObject* found = root ? root->findObject(path) : nullptr;
  const auto* parameter = dynamic_cast<const CAudioParamDef*>(found);
  if (!parameter) return QLN_ERROR(kMsgNoDefinition, path);
  definition = parameter;
  return nullptr;
}

}  // namespace qln
