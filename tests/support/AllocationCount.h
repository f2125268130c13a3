#pragma once

namespace qln::test {

// Counts the calling thread's heap allocations while it lives, through the
// program's own global operator new (AllocationCount.cpp).
class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  // Allocations made by this thread since construction.
  long made() const;

 private:
  long start;
};

}  // namespace qln::test
