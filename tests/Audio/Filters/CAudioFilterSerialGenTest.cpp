/*
 * Tests the serial generator, whose items each name a generator and a frequency adjustment.
 * generate() appends one section per stage in item order, each tuned to frequency × adjust ^
 * adjust-pow. The tests also cover overflowing the list's capacity, generators that contain each
 * other, and adjustments that are not positive factors.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include <cmath>
#include <string>

#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"
#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::responseOf;

constexpr double kFreq = 1000.0;
constexpr double kTolerance = 1e-12;
// A first-order low-pass is exactly 3 dB down at its frequency.
const double kHalfPower = std::sqrt(0.5);

class CAudioFilterSerialGenTest : public FilterGenFixture {
 protected:
  // A holder with the first-order low-pass "lp1".
  static CDataNode withLowPass() {
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "lp1"))
        .attr(CAudioFilterGen::kAttrType, "0");
    return flt;
  }

  // adjustPow defaults to empty; the "plain" stage below shows that an empty power acts as 1.
  static CDataNode stage(const char* name, const char* fltgen, const char* adjust,
                         const char* adjustPow = "") {
    CDataNode node(CAudioFilterSerialGenItem::kTag, name);
    node.attr(CAudioFilterSerialGenItem::kAttrFltGen, fltgen)
        .attr(CAudioFilterSerialGenItem::kAttrAdjust, adjust)
        .attr(CAudioFilterSerialGenItem::kAttrAdjustPow, adjustPow);
    return node;
  }
};

// Each stage's section is 3 dB down at the frequency times adjust ^ adjust-pow.
TEST_F(CAudioFilterSerialGenTest, StagesRunAtTheirAdjustedFrequenciesInOrder) {
  CDataNode flt = withLowPass();
  CDataNode& serial = flt.addChild(CDataNode(CAudioFilterSerialGen::kTag, "serial"));
  serial.addChild(stage("plain", "flt.lp1", "2"));
  serial.addChild(stage("octaves", "flt.lp1", "2", "-1.5"));
  // An empty adjust leaves the stage at the requested frequency.
  serial.addChild(stage("unadjusted", "flt.lp1", ""));
  const auto& gen = loadAndFind<CAudioFilterSerialGen>(flt, "flt.serial");

  const CAudioFilterSectionList sections = generate(gen, kFreq, 1.0, 1.0);
  ASSERT_EQ(sections.size(), 3);
  // The three stages are tuned to 2000 Hz, 1000 / 2^1.5 ≈ 353.6 Hz and 1000 Hz, in item order.
  const double tunings[] = {2.0 * kFreq, kFreq / std::pow(2.0, 1.5), kFreq};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::abs(responseOf(sections[i], tunings[i], kSampleRate)), kHalfPower, kTolerance)
        << "stage " << i;
  }
}

TEST_F(CAudioFilterSerialGenTest, ReportsAListWithoutRoomForAllStages) {
  CDataNode flt = withLowPass();
  CDataNode& serial = flt.addChild(CDataNode(CAudioFilterSerialGen::kTag, "serial"));
  // kCapacity + 1 stages, one more than the list can hold.
  for (int i = 0; i <= CAudioFilterSectionList::kCapacity; ++i) {
    serial.addChild(stage(("s" + std::to_string(i)).c_str(), "flt.lp1", "1"));
  }
  const auto& gen = loadAndFind<CAudioFilterSerialGen>(flt, "flt.serial");
  CAudioFilterSectionList sections;
  EXPECT_FALSE(gen.generate({kFreq, 1.0, 1.0}, kSampleRate, sections));
  // The stages that fit remain in the list after the failed call.
  EXPECT_EQ(sections.size(), CAudioFilterSectionList::kCapacity);
}

TEST_F(CAudioFilterSerialGenTest, RefusesGeneratorsThatContainThemselves) {
  CDataNode flt = holder();
  // first refers to second, and second refers back to first; the error names the first generator
  // in the tree.
  CDataNode& first = flt.addChild(CDataNode(CAudioFilterSerialGen::kTag, "first"));
  first.addChild(stage("s", "flt.second", "1"));
  CDataNode& second = flt.addChild(CDataNode(CAudioFilterSerialGen::kTag, "second"));
  second.addChild(stage("s", "flt.first", "1"));
  EXPECT_EQ(loadError(flt),
            "@qlnstr_CAudioFilterSerialGen_initChilds_Cycle Serial filter generator 'flt.first' "
            "contains itself.");
}

TEST_F(CAudioFilterSerialGenTest, RefusesAnAdjustmentThatIsNotAPositiveFactor) {
  // Cases are a zero factor, a negative factor, zero raised to -1, and a non-number. The message
  // echoes both strings as given.
  for (const auto& [adjust, adjustPow] :
       {std::pair{"0", ""}, {"-2", "1"}, {"0", "-1"}, {"x", ""}}) {
    root = std::make_unique<CObject>();
    CDataNode flt = withLowPass();
    flt.addChild(CDataNode(CAudioFilterSerialGen::kTag, "serial"))
        .addChild(stage("s", "flt.lp1", adjust, adjustPow));
    EXPECT_EQ(loadError(flt), std::string("@qlnstr_CAudioFilterSerialGenItem_init_InvalidAdjust "
                                          "Invalid frequency adjustment '") +
                                  adjust + "' ^ '" + adjustPow + "' specified.");
  }
}

}  // namespace
}  // namespace qln::test
