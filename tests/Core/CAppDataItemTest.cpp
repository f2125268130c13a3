/*
 * Tests how an application data declaration of the form "<relative file>|<resource name>" is
 * parsed into an item bound to one of the application's stores. It also tests how an item name is
 * looked up from an object through the declarations on that object and its ancestors. The fixture
 * builds a three-level tree of its own. The helper resolve turns each lookup outcome into one
 * string, so every case is a single equality. The last test follows a found item through to
 * reading its embedded default and writing its user file.
 */
#include "Core/CAppDataItem.h"

#include <gtest/gtest.h>

#include <optional>

#include "ApplicationFixture.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReaderStatic.h"
#include "support/AppDataDeclaration.h"

namespace qln::test {
namespace {

class CAppDataItemTest : public test::ApplicationFixture {
 protected:
  // A small tree: root > section > leaf, with the shared tree beside it.
  CAppDataItemTest() {
    // addChild yields no error on success, which EXPECT_FALSE checks. The raw pointers are taken
    // before the move because ownership passes to the parent.
    auto made = std::make_unique<CObject>();
    made->setName("section");
    section = made.get();
    EXPECT_FALSE(tree.addChild(std::move(made)));
    made = std::make_unique<CObject>();
    made->setName("leaf");
    leaf = made.get();
    EXPECT_FALSE(section->addChild(std::move(made)));
  }

  // The item's store type and name, or the error's message.
  std::string resolve(CObject& asking, std::string_view storeName) {
    std::optional<CAppDataItem> item;
    if (CErrorPtr error = CAppDataItem::find(asking, storeName, item)) return error->message();
    if (!item) return "<none>";
    return item->store().storageType() + ":" + item->name();
  }

  CObject tree;
  CObject* section = nullptr;
  CObject* leaf = nullptr;
};

TEST_F(CAppDataItemTest, DeclarationChoosesTheStoreByItsResourcePrefix) {
  struct Case {
    const char* file;
    const char* expected;
  };
  // The cases show the file part is read relative to the group folder (Quillon/Audio Plug-Ins). So
  // "../x" lands in the global folder, "x" in the group folder and "Emberline/x" in the local one.
  // The "./" and "a/../a" segments are normalized away before the match.
  const Case cases[] = {
      {"../uicolor-presets|AppDataGlobal_uicolor-presets", "global:uicolor-presets"},
      {"oversampling|AppDataGroup_oversampling", "group:oversampling"},
      {"Emberline/koren-presets|AppDataLocal_koren-presets", "local:koren-presets"},
      {"./Emberline/../Emberline/koren-presets|AppDataLocal_koren-presets", "local:koren-presets"},
  };
  for (const Case& c : cases) {
    CAppDataItem item;
    ASSERT_FALSE(CAppDataItem::parse(c.file, app(), item)) << c.file;
    EXPECT_EQ(item.store().storageType() + ":" + item.name(), c.expected);
  }
}

TEST_F(CAppDataItemTest, MalformedDeclarationsFailWithTheirMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  // The first five cases break the shape itself: empty input, no '|', an empty file part, an empty
  // resource and a second '|'. The file-mismatch cases name a known store but give a path that
  // does not land on the item's file. For example, 'Emberline/..' normalizes to the group folder,
  // not to an item '..' inside the local folder.
  const Case cases[] = {
      {"",
       "@qlnstr_CAppDataItem_parse_Malformed Application data declaration '' is not "
       "\"<relative file>|<resource name>\"."},
      {"koren-presets",
       "@qlnstr_CAppDataItem_parse_Malformed Application data declaration "
       "'koren-presets' is not \"<relative file>|<resource name>\"."},
      {"|AppDataLocal_x",
       "@qlnstr_CAppDataItem_parse_Malformed Application data declaration "
       "'|AppDataLocal_x' is not \"<relative file>|<resource name>\"."},
      {"x|",
       "@qlnstr_CAppDataItem_parse_Malformed Application data declaration 'x|' is not "
       "\"<relative file>|<resource name>\"."},
      {"x|AppDataLocal_x|y",
       "@qlnstr_CAppDataItem_parse_Malformed Application data "
       "declaration 'x|AppDataLocal_x|y' is not \"<relative "
       "file>|<resource name>\"."},
      {"x|AppDataUser_x",
       "@qlnstr_CAppDataItem_parse_UnknownStore Application data resource "
       "'AppDataUser_x' names no store (its prefix must be AppDataGlobal_, "
       "AppDataGroup_ or AppDataLocal_)."},
      // Right file name, wrong store's folder.
      {"koren-presets|AppDataLocal_koren-presets",
       "@qlnstr_CAppDataItem_parse_FileMismatch Application data file 'koren-presets' is not "
       "the file of item 'koren-presets' in the local store."},
      {"Emberline/other|AppDataLocal_koren-presets",
       "@qlnstr_CAppDataItem_parse_FileMismatch Application data file 'Emberline/other' is not "
       "the file of item 'koren-presets' in the local store."},
      {"../../../../etc/passwd|AppDataLocal_passwd",
       "@qlnstr_CAppDataItem_parse_FileMismatch Application data file '../../../../etc/passwd' "
       "is not the file of item 'passwd' in the local store."},
      {"Emberline/..|AppDataLocal_..",
       "@qlnstr_CAppDataItem_parse_FileMismatch Application data file 'Emberline/..' is not "
       "the file of item '..' in the local store."},
      {"Emberline/|AppDataLocal_",
       "@qlnstr_CAppDataItem_parse_FileMismatch Application data "
       "file 'Emberline/' is not the file of item '' in the local "
       "store."},
  };
  for (const Case& c : cases) {
    CAppDataItem item;
    CErrorPtr error = CAppDataItem::parse(c.file, app(), item);
    ASSERT_TRUE(error) << c.file;
    EXPECT_EQ(error->message(), c.message);
  }
}

// Relative names are found from the asking object outwards, the nearest
// declaration first, the shared tree last; "/" names from the roots only.
TEST_F(CAppDataItemTest, NamesResolveRelativelyOrFromTheRoot) {
  // 'near' is declared twice, on section (local) and on tree (global), so the store in the answer
  // shows which declaration the lookup reached first.
  test::declareAppData(*section, "near", "Emberline/near|AppDataLocal_near");
  test::declareAppData(tree, "near", "../near|AppDataGlobal_near");
  test::declareAppData(tree, "top", "top|AppDataGroup_top");
  CObject& holder = test::declareAppData(tree, "nested", "../nested|AppDataGlobal_nested");
  test::declareAppData(holder, "inner", "Emberline/inner|AppDataLocal_inner");
  test::declareAppData(*CObject::sharedRoot(), "shared", "../shared|AppDataGlobal_shared");

  // From leaf the walk meets section before tree, giving local. From tree itself, only tree's
  // global declaration is in reach.
  EXPECT_EQ(resolve(*leaf, "near"), "local:near");
  EXPECT_EQ(resolve(tree, "near"), "global:near");
  EXPECT_EQ(resolve(*leaf, "top"), "group:top");
  // A dotted name goes through the holder object that declareAppData returned, then to that
  // holder's 'inner' declaration.
  EXPECT_EQ(resolve(*leaf, "nested.inner"), "local:inner");
  EXPECT_EQ(resolve(*leaf, "shared"), "global:shared");
  // A leading '/' starts at the roots, so section's nearer 'near' is skipped and tree's global one
  // is found. The shared root is searched as well.
  EXPECT_EQ(resolve(*leaf, "/near"), "global:near");
  EXPECT_EQ(resolve(*leaf, "/shared"), "global:shared");
  // 'section' is an object, not a declaration on a root, so the lookup finds nothing rather than
  // failing.
  EXPECT_EQ(resolve(*leaf, "/section"), "<none>");
  EXPECT_EQ(resolve(*leaf, "absent"), "<none>");
  // A holder without a declaration declares nothing.
  EXPECT_EQ(resolve(*leaf, "section"), "<none>");
}

TEST_F(CAppDataItemTest, MalformedDeclarationFoundNamesItsObject) {
  // 'broken' has no '|', so the lookup reaches it and then fails in parsing. The error's context
  // points at the object that holds the bad declaration.
  CObject& holder = test::declareAppData(*section, "broken", "broken");
  std::optional<CAppDataItem> item;
  CErrorPtr error = CAppDataItem::find(*leaf, "broken", item);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAppDataItem_parse_Malformed");
  EXPECT_EQ(error->context(), holder.fullName() + ".appdata");
  // On failure the optional stays empty.
  EXPECT_FALSE(item);
}

TEST_F(CAppDataItemTest, DeclaredItemReadsAndWritesItsStoreFile) {
  test::declareAppData(tree, "colour",
                       std::string("Emberline/") + kDefaultItem + "|" + kDefaultResource);
  std::optional<CAppDataItem> item;
  ASSERT_FALSE(CAppDataItem::find(*leaf, "colour", item));
  ASSERT_TRUE(item);
  std::vector<std::uint8_t> content;
  // No user file has been written yet, so the read is served from the embedded default, whose
  // string is "Gray".
  ASSERT_FALSE(item->read(content));
  CMemoryReaderStatic reader(content.data(), content.size());
  std::string text;
  ASSERT_FALSE(reader.readString(text));
  EXPECT_EQ(text, "Gray");
  // Writing creates the user file in the local folder under the item's name, because the
  // declaration's Emberline/ prefix chose the local store.
  ASSERT_FALSE(item->write(CLittleEndian::packChars("dstr"), content));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Quillon" / "Audio Plug-Ins" / "Emberline" /
                                               kDefaultItem));
}

}  // namespace
}  // namespace qln::test
