/*
 * Runs a x2 interpolator or decimator as two lower-rate branches. placeOf() finds each phase's
 * first tap and delay, and split() copies every other tap into that phase's scratch for its branch
 * to take. prepare() sizes everything once; setResponse() and setPhase() later re-split into that
 * storage. process() interleaves or deinterleaves full-rate samples around the two branch calls
 * through the per-phase work buffers.
 */
#include "Audio/CDSPConvolverPolyphase.h"

#include <algorithm>
#include <cmath>

namespace qln {

namespace {

// The peak the branches use to judge which taps are negligible; 0 when count is 0 or less.
double largestMagnitude(const double* taps, std::int32_t count) noexcept {
  double largest = 0.0;
  for (std::int32_t k = 0; k < count; ++k) largest = std::max(largest, std::abs(taps[k]));
  return largest;
}

// Branch taps of a response of `count`: every other tap from `offset`.
std::int32_t branchLength(std::int32_t count, std::int32_t offset) noexcept {
  // Rounds up: 5 taps give 3 from offset 0 (h0, h2, h4) and 2 from offset 1 (h1, h3). The max
  // keeps a count below the offset at 0.
  return std::max(0, (count - offset + 1) / 2);
}

}  // namespace

CDSPConvolverPolyphase::CBranchPlace CDSPConvolverPolyphase::placeOf(
    std::int32_t index, std::int32_t phaseNow) const noexcept {
  // The full-rate delay of tap k is k + B; a branch at the lower rate takes
  // the taps whose delay has its parity, and delays by half the first one.
  const std::int32_t firstDelay =
      mode == CMode::kInterpolate ? block - index : block + phaseNow + index;
  CBranchPlace place;
  // The delay is ceil(firstDelay / 2), and the offset is the 0 or 1 that rounding added. With B =
  // 32, interpolating phase 1 gives 31, so delay 16 and offset 1. Decimating phase 1 at s = 1
  // gives 34, so delay 17 and offset 0.
  place.delay = (firstDelay + 1) / 2;
  place.offset = 2 * place.delay - firstDelay;
  return place;
}

std::int32_t CDSPConvolverPolyphase::split(const double* taps, std::int32_t count,
                                           std::int32_t index, const CBranchPlace& place) noexcept {
  // The interpolator's gain is folded into its taps, so process() never scales.
  const double factor = mode == CMode::kInterpolate ? scale : 1.0;
  std::vector<double>& into = branchTaps[static_cast<std::size_t>(index)];
  // This fits the scratch, since count is at most maxTaps and the scratch holds
  // branchLength(maxTaps, 0).
  const std::int32_t length = branchLength(count, place.offset);
  for (std::int32_t i = 0; i < length; ++i) {
    into[static_cast<std::size_t>(i)] = factor * taps[2 * i + place.offset];
  }
  return length;
}

CErrorPtr CDSPConvolverPolyphase::prepare(CMode modeNow, const double* taps, std::int32_t count,
                                          std::int32_t maxTaps, std::int32_t blockLatency,
                                          std::int32_t maxBlock, double gain) {
  if (count <= 0 || count > maxTaps || blockLatency <= 0 || maxBlock <= 0)
    return QLN_ERROR(kMsgInvalidSetup, count, blockLatency, maxBlock);
  mode = modeNow;
  block = blockLatency;
  scale = gain;
  decimationPhase = 0;
  response.assign(static_cast<std::size_t>(maxTaps), 0.0);
  peak = largestMagnitude(taps, count);
  const std::int32_t branchMax = branchLength(maxTaps, 0);
  // A full-rate block of maxBlock needs at most ceil(maxBlock / 2) samples per phase.
  const std::int32_t lowBlock = (maxBlock + 1) / 2;
  // A decimator's phase can move each branch's delay on by one sample.
  const std::int32_t spread = mode == CMode::kDecimate ? 1 : 0;
  for (std::int32_t index = 0; index < kPhases; ++index) {
    const auto at = static_cast<std::size_t>(index);
    branchTaps[at].assign(static_cast<std::size_t>(branchMax), 0.0);
    work[at].assign(static_cast<std::size_t>(lowBlock), 0.0);
    const CBranchPlace place = placeOf(index, 0);
    const std::int32_t length = split(taps, count, index, place);
    QLN_TRY(branches[at].prepare(branchTaps[at].data(), length, peak, place.delay, spread,
                                 branchMax, lowBlock));
  }
  // The response is kept only after both branches prepared.
  std::copy_n(taps, count, response.begin());
  responseLength = count;
  return nullptr;
}

CErrorPtr CDSPConvolverPolyphase::setResponse(const double* taps, std::int32_t count,
                                              std::int32_t phaseNow) {
  if (count <= 0 || count > responseCapacity())
    return QLN_ERROR(kMsgResponseTooLong, count, responseCapacity());
  const double largest = largestMagnitude(taps, count);
  std::array<std::int32_t, kPhases> lengths{};
  std::array<CBranchPlace, kPhases> places{};
  // Both branches are checked before either changes, so a failing response leaves both on the old
  // response and phase.
  for (std::int32_t index = 0; index < kPhases; ++index) {
    const auto at = static_cast<std::size_t>(index);
    places[at] = placeOf(index, phaseNow);
    lengths[at] = split(taps, count, index, places[at]);
    if (!branches[at].fits(branchTaps[at].data(), lengths[at], largest, places[at].delay))
      return QLN_ERROR(CDSPConvolverBranch::kMsgBranchDoesNotFit, lengths[at], places[at].delay);
  }
  for (std::int32_t index = 0; index < kPhases; ++index) {
    const auto at = static_cast<std::size_t>(index);
    QLN_TRY(
        branches[at].setResponse(branchTaps[at].data(), lengths[at], largest, places[at].delay));
  }
  // setPhase() passes the held response itself, so the copy is skipped then.
  if (taps != response.data()) std::copy_n(taps, count, response.begin());
  responseLength = count;
  peak = largest;
  decimationPhase = phaseNow;
  return nullptr;
}

void CDSPConvolverPolyphase::setPhase(std::int32_t phaseNow) noexcept {
  if (phaseNow == decimationPhase || responseLength == 0) return;
  // The held response fitted at the other phase; prepare() sized for both.
  (void)setResponse(response.data(), responseLength, phaseNow);
}

void CDSPConvolverPolyphase::clearHistory() noexcept {
  for (CDSPConvolverBranch& branch : branches) branch.clearHistory();
}

void CDSPConvolverPolyphase::process(const double* in, double* out, std::int32_t count) noexcept {
  double* first = work[0].data();
  double* second = work[1].data();
  if (mode == CMode::kInterpolate) {
    // Each input feeds both branches, which give the even and odd outputs. For example, count 8
    // takes 4 inputs.
    const std::int32_t low = count / 2;
    branches[0].process(in, first, low);
    branches[1].process(in, second, low);
    for (std::int32_t m = 0; m < low; ++m) {
      out[2 * m] = first[m];
      out[2 * m + 1] = second[m];
    }
    return;
  }
  // Even inputs go to branch 0 and odd ones to branch 1.
  for (std::int32_t m = 0; m < count; ++m) {
    first[m] = in[2 * m];
    second[m] = in[2 * m + 1];
  }
  // In place: a branch takes its whole input before it writes.
  branches[0].process(first, first, count);
  branches[1].process(second, second, count);
  // Each output sums both phases' shares of that full-rate sample.
  for (std::int32_t m = 0; m < count; ++m) out[m] = first[m] + second[m];
}

}  // namespace qln
