#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "Audio/Filters/CAudioFilterCreators.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"

namespace qln::test {

// A fresh creator registry holding the filter generators' table, so
// generators are built from data nodes by tag as the definitions build them.
// Objects go under a root whose paths the tests write as "flt.<name>".
class FilterGenFixture : public ::testing::Test {
 public:
  static constexpr double kSampleRate = 48000.0;

 protected:
  FilterGenFixture() {
    previousRegistry = CCreatorRegistry::setActive(&registry);
    EXPECT_FALSE(registry.registerCreators(CAudioFilterCreators::table()));
  }
  ~FilterGenFixture() override {
    root.reset();
    CCreatorRegistry::setActive(previousRegistry);
  }

  // A holder "flt" for generators and arrays, to be filled by the test.
  static CDataNode holder() { return CDataNode("core:object", "flt"); }

  // Creates the whole of `node`, then initialises it, as definitions load:
  // every object exists before the first one initialises.
  CErrorPtr load(const CDataNode& node) {
    CObject* created = nullptr;
    QLN_TRY(root->createChild(node, &created));
    return created->initialize();
  }

  // The message `node` fails to load with; empty when it loads.
  std::string loadError(const CDataNode& node) {
    CErrorPtr error = load(node);
    return error ? error->message() : std::string();
  }

  // As load, then the object at `path`; the test stops when either fails.
  template <class T>
  const T& loadAndFind(const CDataNode& node, std::string_view path) {
    if (CErrorPtr error = load(node)) throw std::runtime_error(error->message());
    const T* found = dynamic_cast<const T*>(root->findObject(path));
    if (!found) throw std::runtime_error("no object of the expected class at " + std::string(path));
    return *found;
  }

  // The sections of `generator` for freq, gain and bw at kSampleRate.
  static CAudioFilterSectionList generate(const CAudioFilterGen& generator, double freq,
                                          double gain, double bw) {
    CAudioFilterSectionList sections;
    EXPECT_TRUE(generator.generate({freq, gain, bw}, kSampleRate, sections));
    return sections;
  }

  CCreatorRegistry registry;
  CCreatorRegistry* previousRegistry = nullptr;
  CObjectPtr root = std::make_unique<CObject>();
};

}  // namespace qln::test
