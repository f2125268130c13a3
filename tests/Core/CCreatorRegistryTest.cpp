/*
 * Tests the creator registry, which takes tables of CCreatorRecord ended by an all-null record and
 * maps each tag to a create function and a class declaration. Registration stops at the first
 * repeated tag, and a missing declare function falls back to the plain one. The declaration list's
 * capacity grows by a fixed integer rule.
 */
#include "Core/CCreatorRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CObject.h"

namespace qln::test {
namespace {

// Builds on CObject's declaration and adds a 'ping' handler, so a declaration made here can be
// told apart by findEventHandler("ping").
void declareWithPing(CClassDecl& decl) {
  CObject::declare(decl);
  decl.addEventHandler(
      "ping", [](CObject&, CEventParams&, CObject*) -> CErrorPtr { return nullptr; }, 0);
}

TEST(CCreatorRegistryTest, RepeatedTagFailsAndStopsTheRestOfTheTable) {
  CCreatorRegistry registry;
  // The final all-null record ends the table.
  const CCreatorRecord table[] = {
      {"test:first", &createObjectOf<CObject>, &CObject::declare},
      {"test:first", &createObjectOf<CObject>, &declareWithPing},
      {"test:after", &createObjectOf<CObject>, &CObject::declare},
      {nullptr, nullptr, nullptr},
  };
  CErrorPtr error = registry.registerCreators(table);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_registerCreator Creator for 'test:first' has already been "
            "registered.");
  // The duplicate's declareWithPing is never applied, so 'ping' stays absent. 'test:after' comes
  // after the failing record and is never registered.
  ASSERT_NE(registry.find("test:first"), nullptr);
  // The first registration stands.
  EXPECT_EQ(registry.find("test:first")->declaration->findEventHandler("ping"), nullptr);
  EXPECT_EQ(registry.find("test:after"), nullptr);
  // A later table registers normally.
  const CCreatorRecord next[] = {{"test:after", &createObjectOf<CObject>, &CObject::declare},
                                 {nullptr, nullptr, nullptr}};
  EXPECT_FALSE(registry.registerCreators(next));
  EXPECT_NE(registry.find("test:after"), nullptr);
}

TEST(CCreatorRegistryTest, DeclarationsInheritAndDefaultToThePlainOne) {
  CCreatorRegistry registry;
  const CCreatorRecord table[] = {
      {"test:derived", &createObjectOf<CObject>, &declareWithPing},
      {"test:bare", &createObjectOf<CObject>, nullptr},
      {nullptr, nullptr, nullptr},
  };
  ASSERT_FALSE(registry.registerCreators(table));
  const CClassDecl& derived = *registry.find("test:derived")->declaration;
  EXPECT_NE(derived.findEventHandler("ping"), nullptr);
  // Handlers from CObject::declare are kept beneath the added one, and a record with no declare
  // function still gets them.
  EXPECT_NE(derived.findEventHandler(CObject::kEventReleaseChildBridged), nullptr);
  const CClassDecl& bare = *registry.find("test:bare")->declaration;
  EXPECT_NE(bare.findEventHandler(CObject::kEventReleaseChildBridged), nullptr);
}

TEST(CCreatorRegistryTest, DeclarationListGrowsByTenSixteenthsPlusOne) {
  CCreatorRegistry registry;
  // 0 -> 1 -> 2 -> 4 -> 7 -> 12 -> 20 entries.
  const std::size_t expectedCapacity[] = {1, 2, 4, 4, 7, 7, 7, 12, 12, 12, 12, 12, 20};
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < std::size(expectedCapacity); ++i)
    tags.push_back("t" + std::to_string(i));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // Each registration is its own one-record table, so the count rises by one per call.
    const CCreatorRecord one[] = {{tags[i].c_str(), &createObjectOf<CObject>, &CObject::declare},
                                  {nullptr, nullptr, nullptr}};
    ASSERT_FALSE(registry.registerCreators(one));
    EXPECT_EQ(registry.declarationCount(), i + 1);
    EXPECT_EQ(registry.declarationCapacity(), expectedCapacity[i]) << "after " << i + 1;
  }
}

}  // namespace
}  // namespace qln::test
