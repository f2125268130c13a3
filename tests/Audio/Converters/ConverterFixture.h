#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioConverterCreators.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "support/ParamRange.h"

namespace qln::test {

// One row of a value-to-text table.
struct CTextCase {
  double value;
  int mode;
  const char* text;
};

// One row of a text-to-value table.
struct CParseCase {
  const char* text;
  double value;
  bool parsed;
};

// A fresh creator registry holding the converter table, so converters are
// created from data nodes by tag exactly as the definitions create them.
class ConverterFixture : public ::testing::Test {
 protected:
  static constexpr int kNormal = CAudioParamConverter::kDisplayNormal;
  static constexpr int kCompact = CAudioParamConverter::kDisplayCompact;
  static constexpr int kShortName = CAudioParamConverter::kDisplayShortName;
  static constexpr int kPrecise = CAudioParamConverter::kDisplayPrecise;

  ConverterFixture() {
    previousRegistry = CCreatorRegistry::setActive(&registry);
    EXPECT_FALSE(registry.registerCreators(CAudioConverterCreators::table()));
  }
  ~ConverterFixture() override {
    root.reset();
    CCreatorRegistry::setActive(previousRegistry);
  }

  // Creates the object of `node` under the fixture's root and initialises it.
  CErrorPtr tryCreate(const CDataNode& node, CObject*& created) {
    created = nullptr;
    QLN_TRY(root->createChild(node, &created));
    return created->initialize();
  }

  // As tryCreate; the test stops when creation fails or the class differs.
  template <class T>
  const T& create(const CDataNode& node) {
    CObject* created = nullptr;
    if (CErrorPtr error = tryCreate(node, created)) throw std::runtime_error(error->message());
    const T* converter = dynamic_cast<const T*>(created);
    if (!converter) throw std::runtime_error("unexpected class for " + node.tag());
    return *converter;
  }

  // The message of the error creating `node` fails with; empty on success.
  std::string creationError(const CDataNode& node) {
    CObject* created = nullptr;
    CErrorPtr error = tryCreate(node, created);
    return error ? error->message() : std::string();
  }

  static void expectClose(double actual, double expected) {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
  }

  static void expectTexts(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                          const std::vector<CTextCase>& cases) {
    for (const CTextCase& row : cases) {
      std::string text = "stale";
      converter.valueToText(text, info, 0, row.value, nullptr, row.mode);
      EXPECT_EQ(text, row.text) << "value " << row.value << ", mode " << row.mode;
    }
  }

  static void expectValues(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                           const std::vector<CParseCase>& cases) {
    for (const CParseCase& row : cases) {
      SCOPED_TRACE(std::string("text \"") + row.text + "\"");
      bool parsed = !row.parsed;
      expectClose(converter.textToValue(info, 0, row.text, &parsed), row.value);
      EXPECT_EQ(parsed, row.parsed);
    }
  }

  static void expectRawValues(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                              const std::vector<CParseCase>& cases) {
    for (const CParseCase& row : cases) {
      SCOPED_TRACE(std::string("raw text \"") + row.text + "\"");
      bool parsed = !row.parsed;
      expectClose(converter.textToValueRaw(info, 0, row.text, &parsed), row.value);
      EXPECT_EQ(parsed, row.parsed);
    }
  }

  CCreatorRegistry registry;
  CCreatorRegistry* previousRegistry = nullptr;
  CObjectPtr root = std::make_unique<CObject>();
};

}  // namespace qln::test
