/*
 * Tests errors built by QLN_ERROR and passed up by QLN_TRY. It checks that numbered placeholders
 * are filled from the arguments and that the leading identifier word is split from the text. It
 * checks that each level an error passes through adds a source location, innermost first. It also
 * checks that report() logs the message, its context and that chain of locations, and then leaves
 * the pointer empty.
 */
#include "Core/CError.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace qln::test {
namespace {

// The format holds %2 twice, and each occurrence takes the same second argument, which is why 12
// appears twice in the expected text.
constexpr const char* kMsgTwoArgs =
    "@qlnstr_CTest_run_Two Value %2 of '%1' is out of range (%2, %3).";

CErrorPtr failInner() {
  return QLN_ERROR(kMsgTwoArgs, "gain", 12, 0.5);
}

CErrorPtr failOuter() {
  // When failInner returns an error, QLN_TRY returns it from here and adds this level's location
  // after the inner one; the success path through passSuccess shows it falls through on nullptr.
  QLN_TRY(failInner());
  return nullptr;
}

CErrorPtr succeed() {
  return nullptr;
}

CErrorPtr passSuccess() {
  QLN_TRY(succeed());
  return nullptr;
}

TEST(CErrorTest, PlaceholdersAreReplacedAndIdentifierSplitOff) {
  CErrorPtr error = failInner();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CTest_run_Two Value 12 of 'gain' is out of range (12, 0.5).");
  EXPECT_EQ(error->identifier(), "@qlnstr_CTest_run_Two");
  EXPECT_EQ(error->text(), "Value 12 of 'gain' is out of range (12, 0.5).");
}

TEST(CErrorTest, MissingArgumentsLeaveTheirPlaceholders) {
  // Only %1 has an argument, so %3 stays literal; "100%." has no digit after the percent sign and
  // is left as written.
  CErrorPtr error = QLN_ERROR("@qlnstr_X_y_Z Got %1 and %3 at 100%.", "a");
  EXPECT_EQ(error->text(), "Got a and %3 at 100%.");
}

TEST(CErrorTest, EachLevelAddsItsLocationInnermostFirst) {
  CErrorPtr error = failOuter();
  ASSERT_TRUE(error);
  ASSERT_EQ(error->locations().size(), 2u);
  EXPECT_STREQ(error->locations()[0].file, "tests/Core/CErrorTest.cpp");
  // The inner location comes first; failInner is defined above failOuter in this file, so its line
  // is smaller.
  EXPECT_LT(error->locations()[0].line, error->locations()[1].line);
  EXPECT_FALSE(passSuccess());
}

TEST(CErrorTest, ReportWritesMessageContextAndChainThenReleases) {
  test::LogCapture log;
  CErrorPtr error = failOuter();
  error->setContext("plugin.modMain");
  // Afterwards the pointer is empty, and the log holds one message line with the context, then one
  // "  at" line per recorded location.
  error.report();
  EXPECT_FALSE(error);
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0],
            "Error: @qlnstr_CTest_run_Two Value 12 of 'gain' is out of range (12, 0.5). (in "
            "'plugin.modMain')");
  EXPECT_EQ(log.count("  at tests/Core/CErrorTest.cpp("), 2u);
}

}  // namespace
}  // namespace qln::test
