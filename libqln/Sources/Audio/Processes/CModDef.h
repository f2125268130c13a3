#pragma once

#include <memory>

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of a process module whose process is `Process`: a module's
// definition class derives from CModDef<its process> and adds its tag, plus
// the attributes it reads where it has any (then from a `Base` that reads
// them). The class names stay distinct because the creator tables register
// one per tag.
template <class Process, class Base = CAudioProcessDefBaseInit>
class CModDef : public Base {
 public:
  // A fresh Process.
  std::unique_ptr<CAudioProcessBase> createProcess() const override {
    return std::make_unique<Process>();
  }
};

}  // namespace qln
