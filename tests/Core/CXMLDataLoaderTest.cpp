/*
 * Builds loader blobs by hand (an 8-byte header with the string count N and the tree offset, N
 * string offsets, a NUL-terminated string pool and a node tree in either order), loads them under
 * the fixture root and checks what gets created. The helpers encode the layout field by field, and
 * the tests use them to build good blobs and to corrupt them at chosen bytes. Tests cover plain
 * objects and registered probes, template recording and instantiation, error identifiers for
 * malformed input, removal of partly created objects, the initialize flag, and loading through the
 * active resource map.
 */
#include "Core/CXMLDataLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Core/CLittleEndian.h"
#include "Core/CResourceMap.h"
#include "Core/ObjectFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Attrs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// Little-endian: low byte first.
void putU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Four bytes, low byte first.
void putU32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A kind-0 node, spelled out field by field.
Bytes object(std::uint16_t tag, std::uint16_t name, const Attrs& attrs = {},
             const std::vector<Bytes>& children = {}) {
  Bytes out;
  putU16(out, tag);
  putU16(out, name);
  // Kind byte 0. It sits at byte 4 of the node, after the tag and name fields.
  out.push_back(0);
  putU16(out, static_cast<std::uint16_t>(attrs.size()));
  for (const auto& [attrName, attrValue] : attrs) {
    putU16(out, attrName);
    putU16(out, attrValue);
  }
  putU16(out, static_cast<std::uint16_t>(children.size()));
  for (const Bytes& child : children) out.insert(out.end(), child.begin(), child.end());
  return out;
}

// A kind-1 node; the body length is the body's size unless given.
Bytes templateDef(std::uint16_t tag, std::uint16_t base, const Bytes& body,
                  std::optional<std::uint32_t> bodyLength = std::nullopt) {
  Bytes out;
  putU16(out, tag);
  putU16(out, 0);
  // Kind 1. The name field above is always written as 0 for templates.
  out.push_back(1);
  putU16(out, base);
  // The written length can differ from the real body size, so tests can build bodies whose
  // declared length is wrong.
  putU32(out, bodyLength.value_or(static_cast<std::uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A root is tag 0, name 0, kind 0 with no attributes. A named root or a template root is rejected
// as BadRoot.
Bytes rootOf(const std::vector<Bytes>& children) {
  return object(0, 0, {}, children);
}

struct Blob {
  std::vector<std::string> strings;  // in index order
  Bytes tree;
  // When set, the tree comes before the string pool.
  bool treeBeforePool = false;
  // When set, the final string gets no NUL, which matters only if the pool ends the blob.
  bool lastStringUnterminated = false;
};

// Header, offset table, then pool and tree in either order.
Bytes assemble(const Blob& blob) {
  // String offsets are measured from the end of the 8-byte header. With the 14 test strings and
  // the pool first, the table takes 56 bytes, string 0 gets offset 56, and the tree starts at 56
  // plus the pool size.
  const auto n = static_cast<std::uint32_t>(blob.strings.size());
  Bytes pool;
  std::vector<std::uint32_t> poolOffsets;
  for (std::size_t i = 0; i < blob.strings.size(); ++i) {
    poolOffsets.push_back(static_cast<std::uint32_t>(pool.size()));
    pool.insert(pool.end(), blob.strings[i].begin(), blob.strings[i].end());
    if (!(blob.lastStringUnterminated && i + 1 == blob.strings.size())) pool.push_back(0);
  }
  // Each table entry is 4 bytes.
  const std::uint32_t tableBytes = 4 * n;
  const std::uint32_t poolAt =
      blob.treeBeforePool ? tableBytes + std::uint32_t(blob.tree.size()) : tableBytes;
  const std::uint32_t treeAt =
      blob.treeBeforePool ? tableBytes : tableBytes + std::uint32_t(pool.size());
  Bytes out;
  putU32(out, n);
  putU32(out, treeAt);
  // Each entry is where the pool starts plus the string's position inside the pool.
  for (const std::uint32_t offset : poolOffsets) putU32(out, poolAt + offset);
  const Bytes& first = blob.treeBeforePool ? blob.tree : pool;
  const Bytes& second = blob.treeBeforePool ? pool : blob.tree;
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// String indices of the tables below.
enum : std::uint16_t {
  sEmpty,
  sWhatsnew,
  sVersion,
  sV28,
  sP,
  sContent,
  sValue,
  sNotes,
  sProbeTag,
  sFirst,
  sSecond,
  sPlugin,
  sCoreObject,
  sTitle,
  sCount
};

// The order must match the enum above.
const std::vector<std::string> kStrings = {
    "",       "whatsnew",   "version", "2.8",    "p",      "content",     "value",
    "Notes.", CProbe::kTag, "first",   "second", "plugin", "core:object", "title"};

class CXMLDataLoaderTest : public ObjectFixture {
 protected:
  // Errors must mention the "test.xml" name passed here, as the malformed test checks.
  CErrorPtr load(const Bytes& bytes, std::uint32_t flags = CXMLDataLoader::kFlagsNone) {
    return CXMLDataLoader::loadFromMemory(bytes.data(), bytes.size(), "test.xml", *root, flags);
  }

  static Bytes blobOf(Bytes tree) { return assemble({kStrings, std::move(tree)}); }

  // A registered tag with a `value` attribute, which CProbe::setValue receives.
  static Bytes probeNode(std::uint16_t name, std::uint16_t value) {
    return object(sProbeTag, name, {{sValue, value}});
  }
};

TEST_F(CXMLDataLoaderTest, CreatesObjectsWithAttributesAndContentInDataOrder) {
  const Bytes whatsnew =
      object(sWhatsnew, sEmpty, {{sVersion, sV28}},
             {object(sP, sEmpty, {}, {object(sContent, sContent, {{sValue, sNotes}})})});
  // The whatsnew node has the empty string as its name, so its name comes out empty.
  ASSERT_FALSE(load(blobOf(rootOf({whatsnew, probeNode(sFirst, sTitle)}))));

  ASSERT_EQ(root->children().size(), 2u);
  const CObject& news = *root->children()[0];
  EXPECT_EQ(news.name(), "");
  EXPECT_EQ(news.getAttr("version"), "2.8");
  const CObject& content = *news.children().at(0)->children().at(0);
  EXPECT_EQ(content.name(), "content");
  EXPECT_EQ(content.getAttr("value"), "Notes.");
  // A registered tag gets its class, and its attributes go through its handlers.
  CProbe& first = probe(root->children()[1].get());
  EXPECT_EQ(first.name(), "first");
  EXPECT_EQ(first.values, std::vector<std::string>{"title"});
  // Without kFlagInitialize the object is created but none of its init steps run.
  EXPECT_EQ(first.lifeState(), CObject::kStateCreated);
}

// A leaf takes 2 (tag) + 2 (name) + 1 (kind) + 2 (attribute count) + 2 (child count) = 9 bytes.
TEST_F(CXMLDataLoaderTest, AnObjectWithoutAttributesOrChildrenIsNineBytes) {
  const Bytes leaf = object(sP, sFirst);
  ASSERT_EQ(leaf.size(), 9u);
  Bytes bytes = blobOf(rootOf({leaf}));
  ASSERT_FALSE(load(bytes));
  EXPECT_EQ(root->findObject("first")->getAttr("full-name"), "first");

  // The tree comes last, so dropping the final byte cuts the leaf's child-count field and the leaf
  // no longer fits.
  bytes.pop_back();
  CErrorPtr error = load(bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CXMLDataLoader_decode_TruncatedNode");
}

// A template node is stored under its tag instead of becoming a child, while its sibling is still
// created.
TEST_F(CXMLDataLoaderTest, TemplateIsRecordedNotCreatedAndInstantiable) {
  // The body's tag must equal the template's base, or the load fails with BodyNotBase.
  const Bytes body = object(sCoreObject, sEmpty, {{sTitle, sV28}}, {probeNode(sFirst, sNotes)});
  ASSERT_FALSE(
      load(blobOf(rootOf({templateDef(sPlugin, sCoreObject, body), probeNode(sSecond, sV28)}))));
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0]->name(), "second");

  CObject* instance = nullptr;
  // The stored body becomes "plugin-1", with its attribute set and its probe child created from
  // the body.
  ASSERT_FALSE(root->createChild(CObject::CTemplateRequest{"plugin", "plugin-1"}, instance));
  EXPECT_EQ(instance->getAttr("title"), "2.8");
  EXPECT_EQ(probe(instance->findObject(".first")).values, std::vector<std::string>{"Notes."});
}

// `identifier` is the suffix after "@qlnstr_CXMLDataLoader_decode_".
struct Malformed {
  const char* what;
  Bytes bytes;
  const char* identifier;
};

// Overwrites the 4 bytes at byte `at` with `value`, little-endian.
Bytes withU32At(Bytes bytes, std::size_t at, std::uint32_t value) {
  CLittleEndian::storeU32(bytes.data() + at, value);
  return bytes;
}

// Drops the last `n` bytes.
Bytes cut(Bytes bytes, std::size_t n) {
  bytes.resize(bytes.size() - n);
  return bytes;
}

// `depth` counts levels: nested(1) is a single node, and each loop pass wraps the node in a new
// parent.
Bytes nested(int depth) {
  Bytes node = object(sP, sEmpty);
  for (int i = 1; i < depth; ++i) node = object(sP, sEmpty, {}, {node});
  return node;
}

std::vector<Malformed> malformedBlobs() {
  const Bytes good = assemble({kStrings, rootOf({object(sP, sFirst)})});
  const Bytes body = object(sCoreObject, sEmpty, {{sTitle, sV28}});
  const auto withTree = [](Bytes tree) { return assemble({kStrings, std::move(tree)}); };
  Bytes kindTwo = object(sP, sFirst);
  // Byte 4 is the kind byte, set to the kind 2.
  kindTwo[4] = 2;
  Bytes templateBodyKind = templateDef(sPlugin, sCoreObject, body);
  // A template header is 2 + 2 + 1 + 2 + 4 = 11 bytes, so byte 15 is the body's kind byte. Setting
  // it to 1 makes the body itself a template.
  templateBodyKind[11 + 4] = 1;
  // Byte 4 is the tree offset, and byte 8 + 4 * i is string i's table entry. The unterminated case
  // puts the tree first, so the pool ends the blob without a final NUL. sCount equals N, so it is
  // the first invalid string index. Six bytes cannot hold the 8-byte header.
  return {
      {"header cut short", Bytes(good.begin(), good.begin() + 6), "TruncatedHeader"},
      {"N beyond the blob", withU32At(good, 0, 0x40000000), "TableBeyondEnd"},
      {"string offset beyond the blob", withU32At(good, 8 + 4 * sNotes, std::uint32_t(good.size())),
       "StringBeyondEnd"},
      {"string without NUL", assemble({kStrings, rootOf({object(sP, sFirst)}), true, true}),
       "StringNoNul"},
      {"tree offset beyond the blob", withU32At(good, 4, std::uint32_t(good.size())),
       "TreeBeyondEnd"},
      {"attribute value index >= N",
       withTree(rootOf({object(sP, sSecond), object(sP, sFirst, {{sTitle, sCount}})})),
       "StringIndex"},
      {"tag index >= N", withTree(rootOf({object(0xFFFF, sFirst)})), "StringIndex"},
      {"kind 2", withTree(rootOf({kindTwo})), "BadKind"},
      {"second child cut short",
       withTree(cut(rootOf({object(sP, sFirst), object(sP, sSecond)}), 3)), "TruncatedNode"},
      {"body length one short",
       withTree(rootOf({templateDef(sPlugin, sCoreObject, body, std::uint32_t(body.size() - 1))})),
       "BodyLength"},
      {"body length one long",
       withTree(rootOf({templateDef(sPlugin, sCoreObject, body, std::uint32_t(body.size() + 1)),
                        object(sP, sFirst)})),
       "BodyLength"},
      {"body not tagged with the base", withTree(rootOf({templateDef(sPlugin, sWhatsnew, body)})),
       "BodyNotBase"},
      {"body is a template", withTree(rootOf({templateBodyKind})), "BodyNotBase"},
      {"root with a name", withTree(object(0, sFirst)), "BadRoot"},
      {"root is a template", withTree(templateDef(0, 0, object(0, 0))), "BadRoot"},
      {"nesting too deep", withTree(rootOf({nested(CXMLDataLoader::kMaxNestingDepth + 1)})),
       "TooDeep"},
  };
}

// Each blob must fail with its own identifier and leave the tree and template store as they were
// before the load.
TEST_F(CXMLDataLoaderTest, MalformedBlobsAreRejectedAndCreateNothing) {
  // An object held before the load must survive it.
  ASSERT_FALSE(root->createChild(CDataNode("held", "held")));
  for (const Malformed& entry : malformedBlobs()) {
    SCOPED_TRACE(entry.what);
    CErrorPtr error = load(entry.bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->identifier(),
              std::string("@qlnstr_CXMLDataLoader_decode_") + entry.identifier);
    EXPECT_NE(error->message().find("test.xml"), std::string::npos) << error->message();
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0]->name(), "held");
    // Some blobs hold a "plugin" template ahead of their fault, so the template must not be
    // recorded when the load fails.
    EXPECT_FALSE(CTemplateStore::instance().find("plugin"));
  }
}

// kMaxNestingDepth levels under the root still load, while one more is rejected as TooDeep in the
// malformed list.
TEST_F(CXMLDataLoaderTest, DeepestAllowedNestingLoads) {
  ASSERT_FALSE(load(blobOf(rootOf({nested(CXMLDataLoader::kMaxNestingDepth)}))));
}

TEST_F(CXMLDataLoaderTest, CreationFailureReleasesWhatThisLoadCreated) {
  ASSERT_FALSE(root->createChild(CDataNode("held", "held")));
  // In this table, 1 is the probe tag, 4 is "value", 5 is "ok" and 6 is "bad". The second probe's
  // value is refused after the first probe exists, so the first must be removed again.
  const Bytes bytes = assemble({{"", CProbe::kTag, "first", "second", "value", "ok", "bad"},
                                rootOf({object(1, 2, {{4, 5}}), object(1, 3, {{4, 6}})})});
  CErrorPtr error = load(bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CProbe_test_Failed");
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0]->name(), "held");
}

// Each probe runs init, initData and initChilds in turn, in the order the probes appear in the
// data.
TEST_F(CXMLDataLoaderTest, InitializeFlagInitialisesTheNewObjectsAfterAllExist) {
  ASSERT_FALSE(load(blobOf(rootOf({probeNode(sFirst, sV28), probeNode(sSecond, sV28)})),
                    CXMLDataLoader::kFlagInitialize));
  EXPECT_EQ(journal,
            (std::vector<std::string>{"first init", "first initData", "first initChilds",
                                      "second init", "second initData", "second initChilds"}));
  EXPECT_EQ(probe(root->children()[1].get()).lifeState(), CObject::kStateChildsInitialised);
}

TEST_F(CXMLDataLoaderTest, LoadXMLDataReadsAnEmbeddedResourceAndLogsItsTime) {
  // A resource is a 4-byte little-endian length followed by the blob.
  Bytes resource;
  putU32(resource, 0);
  const Bytes bytes = blobOf(rootOf({probeNode(sFirst, sV28)}));
  resource.insert(resource.end(), bytes.begin(), bytes.end());
  // The length is filled in once the blob's size is known.
  CLittleEndian::storeU32(resource.data(), static_cast<std::uint32_t>(bytes.size()));
  // The directory ends with an all-null entry.
  const CResourceEntry directory[] = {{resource.data(), "defs.xml"}, {nullptr, nullptr}};
  CResourceMap map;
  map.addDirectory(directory);
  // The previous map is put back before any assertion, so a failing check cannot leave this local
  // map active.
  CResourceMap* previous = CResourceMap::setActive(&map);
  LogCapture log;

  CErrorPtr loaded = CXMLDataLoader::loadXMLData("defs.xml", *root);
  // A name missing from the map fails with the file reader's open error.
  CErrorPtr missing = CXMLDataLoader::loadXMLData("no-such-defs.xml", *root);
  CResourceMap::setActive(previous);

  ASSERT_FALSE(loaded);
  EXPECT_EQ(root->children().size(), 1u);
  // Only the successful load writes a timing line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(
      log.lines()[0],
      std::regex(R"(loadXMLData "defs\.xml" init time: \d+\.\d{4} s @ \d+\.\d{4} s)")))
      << log.lines()[0];
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->identifier(), "@qlnstr_CFileReader_open_OpenError");
}

}  // namespace
}  // namespace qln::test
