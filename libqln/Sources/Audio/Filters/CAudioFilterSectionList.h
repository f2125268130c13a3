#pragma once

#include <array>

#include "Audio/Filters/CAudioFilterSection.h"

namespace qln {

// The sections a generator produces, run in series, in a fixed array: filling
// it never allocates, because generators run when a parameter changes, which
// may be on the audio thread at a block boundary. Used by one thread at a
// time.
class CAudioFilterSectionList {
 public:
  // Eight second-order sections make a 16th-order filter, beyond any
  // equaliser or crossover slope in use (the product's deepest cascade has
  // two), and keep the list small enough to copy at a block boundary.
  static constexpr int kCapacity = 8;

  // Appends `section`; false, leaving the list as it was, when it is full.
  bool add(const CAudioFilterSection& section) noexcept {
    if (count == kCapacity) return false;
    items[count++] = section;
    return true;
  }
  void clear() noexcept { count = 0; }

  int size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  const CAudioFilterSection& operator[](int index) const noexcept { return items[index]; }
  const CAudioFilterSection* begin() const noexcept { return items.data(); }
  const CAudioFilterSection* end() const noexcept { return items.data() + count; }

 private:
  std::array<CAudioFilterSection, kCapacity> items{};
  int count = 0;
};

}  // namespace qln
