#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Core/CClassDecl.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Core/CTemplateStore.h"

namespace qln::test {

// A registered class that records what happens to it in a journal shared by
// all probes of a test, so the order of calls across objects can be checked.
class CProbe : public CObject {
 public:
  static constexpr const char* kTag = "test:probe";
  static constexpr const char* kAttrValue = "value";
  static constexpr const char* kAttrFailInit = "fail-init";
  static constexpr const char* kEventPing = "ping";
  static constexpr const char* kRefusedValue = "bad";
  // A ping whose parameters hold this key fails.
  static constexpr const char* kParamFail = "fail";
  static constexpr const char* kMsgProbeFailed = "@qlnstr_CProbe_test_Failed Probe '%1' failed.";

  static inline std::vector<std::string>* journal = nullptr;
  // Line of the declaration of `value`, which its handler's errors carry.
  static inline int valueDeclaredLine = 0;

  static void declare(CClassDecl& decl) {
    CObject::declare(decl);
    const CSourceLocation here = QLN_HERE;
    valueDeclaredLine = here.line;
    decl.addAttrMethod<&CProbe::setValue>(kAttrValue, here);
    decl.addEventMethod<&CProbe::onPing>(kEventPing);
  }

  CErrorPtr init() override {
    record("init");
    titleAtInit = getAttr("title");
    if (getAttrBool(kAttrFailInit)) return QLN_ERROR(kMsgProbeFailed, name());
    return CObject::init();
  }
  CErrorPtr initData() override {
    record("initData");
    return CObject::initData();
  }
  CErrorPtr initChilds() override {
    record("initChilds");
    return CObject::initChilds();
  }

  CErrorPtr setValue(std::string_view value) {
    if (value == kRefusedValue) return QLN_ERROR(kMsgProbeFailed, name());
    values.emplace_back(value);
    return nullptr;
  }

  CErrorPtr onPing(CEventParams& params, CObject* sender) {
    pings.push_back(params);
    senders.push_back(sender);
    if (params.count(kParamFail)) return QLN_ERROR(kMsgProbeFailed, name());
    return nullptr;
  }

  std::vector<std::string> values;
  std::vector<CEventParams> pings;
  std::vector<CObject*> senders;
  std::string titleAtInit;

 private:
  void record(const char* step) {
    if (journal) journal->push_back(name() + " " + step);
  }
};

// A fresh creator registry with the probe class, an empty template store and
// no shared tree for every test, so tests do not see each other's state.
class ObjectFixture : public ::testing::Test {
 protected:
  ObjectFixture() {
    previousRegistry = CCreatorRegistry::setActive(&registry);
    static const CCreatorRecord kTable[] = {
        {CProbe::kTag, &createObjectOf<CProbe>, &CProbe::declare},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_FALSE(registry.registerCreators(kTable));
    CTemplateStore::instance().clear();
    CProbe::journal = &journal;
  }

  ~ObjectFixture() override {
    root.reset();
    CProbe::journal = nullptr;
    CObject::setSharedRoot(nullptr);
    CTemplateStore::instance().clear();
    CCreatorRegistry::setActive(previousRegistry);
  }

  // Creates `node` under `parent`; the test fails if creation does.
  static CObject& build(CObject& parent, const CDataNode& node) {
    CObject* created = nullptr;
    if (CErrorPtr error = parent.createChild(node, &created)) {
      throw std::runtime_error(error->message());
    }
    return *created;
  }

  static CProbe& probe(CObject* object) { return dynamic_cast<CProbe&>(*object); }

  CCreatorRegistry registry;
  CCreatorRegistry* previousRegistry = nullptr;
  std::vector<std::string> journal;
  CObjectPtr root = std::make_unique<CObject>();
};

}  // namespace qln::test
