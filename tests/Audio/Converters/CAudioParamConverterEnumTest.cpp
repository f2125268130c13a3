/*
 * Tests the enum converter, which maps whole-number states counted from the range minimum to
 * names. Names come from its own "state-names" attribute and, after those, from the parameter's
 * state name lists. States with no name read "Reserve" ("Rsv" compact), and with no names at all
 * the value shows as a rounded integer. Parsing accepts names or whole numbers, clamps to the
 * range and, for boolean converters, also takes true/false. The last test sets attributes after
 * creation and checks that the name lists are rebuilt.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterEnumTest : public ConverterFixture {
 protected:
  // Names in "state-names" are separated by ';', and "long|short" gives an entry its own short
  // name. The empty is-boolean default leaves the converter non-boolean.
  const CAudioParamConverterEnum& enumeration(const char* stateNames, const char* isBoolean = "") {
    return create<CAudioParamConverterEnum>(CDataNode(CAudioParamConverterEnum::kTag, "enum")
                                                .attr("is-boolean", isBoolean)
                                                .attr("state-names", stateNames)
                                                .attr("label", "")
                                                .attr("is-discrete", "true"));
  }

  // Adds three long and three short parameter names, used wherever the converter's own names run
  // out.
  static CAudioParamInfo withStates(double min, double max) {
    CAudioParamInfo info = rangeInfo(min, max);
    info.stateLongNames = {"Low", "Middle", "High"};
    info.stateShortNames = {"Lo", "Mid", "Hi"};
    return info;
  }

  // 0..4 gives five states, 0 to 4, which matches the five oversampling names.
  const CAudioParamInfo factors = rangeInfo(0.0, 4.0);
};

TEST_F(CAudioParamConverterEnumTest, ValueToTextNamesTheStateCountedFromTheMinimum) {
  const CAudioParamConverterEnum& oversampling = enumeration("Auto;1X;2X;4X;8X");
  // Values round to the nearest state with halves going up, so 2.4 gives state 2 ("2X") and 2.5
  // gives state 3 ("4X"). Compact mode cuts a name to three characters, and values outside the
  // states, 7 or -1, read as "Reserve".
  expectTexts(oversampling, factors,
              {
                  {3.0, kNormal, "4X"},
                  {2.4, kNormal, "2X"},
                  {2.5, kNormal, "4X"},
                  {0.0, kCompact, "Aut"},
                  {7.0, kNormal, "Reserve"},
                  {7.0, kShortName, "Reserve"},
                  {7.0, kCompact, "Rsv"},
                  {-1.0, kNormal, "Reserve"},
              });
  // With the minimum at 1, value 1 is state 0 and value 4 is state 3.
  expectTexts(oversampling, rangeInfo(1.0, 5.0), {{1.0, kNormal, "Auto"}, {4.0, kNormal, "4X"}});

  // Normal and precise modes show the long name and short-name mode the short one. Compact keeps
  // at most three characters, so "Auto" becomes "Aut" while "2x" fits as it is.
  expectTexts(enumeration("Automatic|Auto;Double|2x"), factors,
              {
                  {0.0, kNormal, "Automatic"},
                  {0.0, kPrecise, "Automatic"},
                  {0.0, kShortName, "Auto"},
                  {0.0, kCompact, "Aut"},
                  {1.0, kCompact, "2x"},
              });
}

TEST_F(CAudioParamConverterEnumTest, ParameterStateNamesServeWhereTheConverterHasNone) {
  // With no converter names, the parameter's names serve directly, and state 3, beyond its three
  // names, is "Reserve".
  expectTexts(enumeration(""), withStates(0.0, 4.0),
              {{1.0, kNormal, "Middle"}, {1.0, kShortName, "Mid"}, {3.0, kNormal, "Reserve"}});
  // The parameter's names continue where the converter's own names end.
  expectTexts(enumeration("A;B"), withStates(0.0, 4.0),
              {{1.0, kNormal, "B"}, {2.0, kNormal, "High"}, {3.0, kCompact, "Rsv"}});
  // Without any names the value reads as a whole number.
  expectTexts(enumeration(""), factors,
              {{2.5, kNormal, "3"}, {-2.5, kNormal, "-3"}, {7.0, kCompact, "7"}});
}

TEST_F(CAudioParamConverterEnumTest, TextToValueTakesWholeNumbersThenNames) {
  const CAudioParamConverterEnum& oversampling = enumeration("Auto;1X;2X;4X;8X");
  // Names match with surrounding whitespace trimmed and without regard to case. A bare whole
  // number is a value and clamps, so 7 gives 4. "2.0" is neither a whole number nor a name, so it
  // fails and returns the minimum 0.
  expectValues(oversampling, factors,
               {
                   {"  4x  ", 3.0, true},
                   {"\t8X\r\n", 4.0, true},
                   {"auto", 0.0, true},
                   {"8x", 4.0, true},  // a name, not the number 8
                   {"2", 2.0, true},
                   {"7", 4.0, true},
                   {"2.0", 0.0, false},
                   {"Reserve", 0.0, false},
                   {"", 0.0, false},
               });
  // With the minimum at 1, name "4x" (state 3) gives 1 + 3 = 4, and a failure returns the minimum
  // 1.
  expectValues(oversampling, rangeInfo(1.0, 5.0), {{"4x", 4.0, true}, {"x", 1.0, false}});
  // Raw parsing returns the state index, not the value: 3 for "4x". Numbers stay unclamped, and a
  // failure gives 0.
  expectRawValues(oversampling, rangeInfo(1.0, 5.0),
                  {{"4x", 3.0, true}, {"9", 9.0, true}, {"x", 0.0, false}});
}

// Names that are numbers themselves (the triode models): a number outside
// the range that names a state selects it; inside the range it is a number.
TEST_F(CAudioParamConverterEnumTest, NumericStateNamesBeyondTheRangeSelectTheirState) {
  // "6550" sits at index 3 even though it reads as a number.
  const CAudioParamConverterEnum& models = enumeration("5842;12AT7;6DJ8;6550;7250");
  const CAudioParamInfo range = rangeInfo(0.0, 12.0);
  // In 0..12, "5842" and "7250" lie outside the range and match names, so they select states 0 and
  // 4. "3" lies inside, so it is a number. "99" and "-4" match no name and just clamp.
  expectValues(models, range,
               {
                   {"5842", 0.0, true},
                   {" 7250 ", 4.0, true},
                   {"6550", 3.0, true},
                   {"3", 3.0, true},
                   {"99", 12.0, true},
                   {"-4", 0.0, true},
               });
  // Raw parsing still resolves "6550" to its state, while "20", which names nothing, passes
  // through unclamped.
  expectRawValues(models, range, {{"6550", 3.0, true}, {"20", 20.0, true}});
}

TEST_F(CAudioParamConverterEnumTest, NamesMatchLongNamesFirstThenSevenCharactersOfShortNames) {
  const CAudioParamConverterEnum& converter = enumeration("Oversampling|Oversmpl;Bypass|Byp");
  // A long name must match in full. A short name compares on its first seven characters, so
  // "Oversmpxyz" matches "Oversmpl" but the five-character "Overs" matches nothing.
  expectValues(converter, withStates(0.0, 4.0),
               {
                   {"oversampling", 0.0, true},
                   {"OVERSMPL", 0.0, true},
                   {"Oversmpxyz", 0.0, true},  // first seven characters agree
                   {"Overs", 0.0, false},
                   {"byp", 1.0, true},
                   {"high", 2.0, true},  // the parameter's long names come next
                   {"mid", 1.0, true},   // the converter's short names come before these
                   {"hi", 2.0, true},
               });
}

TEST_F(CAudioParamConverterEnumTest, BooleanConverterReadsTrueFalseAndDigits) {
  // Boolean mode adds true/false and the digits to the state names; "yes" is none of these and
  // fails.
  const CAudioParamConverterEnum& enable = enumeration("Off;On", "true");
  EXPECT_TRUE(enable.isBoolean());
  expectValues(enable, rangeInfo(0.0, 1.0),
               {
                   {"true", 1.0, true},
                   {" TRUE ", 1.0, true},
                   {"1", 1.0, true},
                   {"On", 1.0, true},
                   {"false", 0.0, true},
                   {"0", 0.0, true},
                   {"off", 0.0, true},
                   {"yes", 0.0, false},
               });
  // Without is-boolean, "true" is just an unknown name.
  expectValues(enumeration("Off;On"), rangeInfo(0.0, 1.0), {{"true", 0.0, false}});
}

TEST_F(CAudioParamConverterEnumTest, NormalisedValuesRoundToWholeStates) {
  // 0.6 times 4 is 2.4 and rounds to 2, while 0.625 gives 2.5 and rounds to 3. With reversed
  // bounds, 4 - 2.5 = 1.5, which rounds to 2.
  const CAudioParamConverterEnum& converter = enumeration("");
  EXPECT_EQ(converter.normToValue(factors, 0, 0.6), 2.0);
  EXPECT_EQ(converter.normToValue(factors, 0, 0.625), 3.0);
  EXPECT_EQ(converter.normToValue(rangeInfo(4.0, 0.0), 0, 0.625), 2.0);
  EXPECT_EQ(converter.normToPlain(factors, 0, 0.6), 2.0);
  // 3 of the span 4 is 0.75. Plain 9 clamps to 1.0.
  expectClose(converter.valueToNorm(factors, 0, 3.0), 0.75);
  EXPECT_EQ(converter.plainToNorm(factors, 0, 9.0), 1.0);
}

TEST_F(CAudioParamConverterEnumTest, StateNamesAttributeRebuildsBothLists) {
  // tryCreate and setAttr report success by returning false, which the ASSERT_FALSE calls rely on.
  CObject* created = nullptr;
  ASSERT_FALSE(tryCreate(CDataNode(CAudioParamConverterEnum::kTag, "e"), created));
  auto& converter = dynamic_cast<CAudioParamConverterEnum&>(*created);
  EXPECT_TRUE(converter.longNames().empty());
  // "Narrow" has no '|' part, so its short name repeats the long one. The empty entry between the
  // separators stays as "", but the trailing ';' adds no fourth entry.
  ASSERT_FALSE(converter.setAttr(CAudioParamConverterEnum::kAttrStateNames, "Wide|W;Narrow;;"));
  EXPECT_EQ(converter.longNames(), (std::vector<std::string>{"Wide", "Narrow", ""}));
  EXPECT_EQ(converter.shortNames(), (std::vector<std::string>{"W", "Narrow", ""}));
  // An empty attribute clears the names.
  ASSERT_FALSE(converter.setAttr(CAudioParamConverterEnum::kAttrStateNames, ""));
  EXPECT_TRUE(converter.longNames().empty());
  ASSERT_FALSE(converter.setAttr(CAudioParamConverterEnum::kAttrIsBoolean, "true"));
  EXPECT_TRUE(converter.isBoolean());
}

}  // namespace
}  // namespace qln::test
