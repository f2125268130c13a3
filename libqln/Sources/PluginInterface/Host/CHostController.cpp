/*
 * Serves one instance's host-side controller. The rate, stem formats and transport are fixed at
 * construction, while what the instance reports is recorded for readers on other threads. Latency
 * reports go into a fixed array of atomics with a release-published count, so the audio thread
 * neither locks nor allocates. Packets and edit gestures are appended under recordLock.
 */
#include "PluginInterface/Host/CHostController.h"

#include <algorithm>

#include "PluginInterface/AAX_Codes.h"

namespace qln {

CHostController::CHostController(double sampleRate, std::uint32_t inputStemFormat,
                                 std::uint32_t outputStemFormat, AAX_ITransport* transport)
    : rate(sampleRate),
      inputFormat(inputStemFormat),
      outputFormat(outputStemFormat),
      hostTransport(transport) {}

int CHostController::getSampleRate(double& sampleRate) const {
  sampleRate = rate;
  return kResultNoError;
}

int CHostController::getInputStemFormat(std::uint32_t& format) const {
  format = inputFormat;
  return kResultNoError;
}

int CHostController::getOutputStemFormat(std::uint32_t& format) const {
  format = outputFormat;
  return kResultNoError;
}

int CHostController::setSignalLatency(std::int32_t samples) {
  // Only the first kLatencyReportCapacity reports land in slots. The 257th report is still counted
  // and kept as the latest value, but it fills no slot.
  const std::size_t index = reportCount.load(std::memory_order_relaxed);
  if (index < kLatencyReportCapacity) reports[index].store(samples, std::memory_order_relaxed);
  lastLatency.store(samples, std::memory_order_release);
  // Published after the slot, so a reader never sees a slot not yet written.
  reportCount.store(index + 1, std::memory_order_release);
  return kResultNoError;
}

int CHostController::postPacket(std::uint32_t packetId, const void* data, std::uint32_t bytes) {
  if (data == nullptr && bytes > 0) return kResultInvalidArgument;
  const auto* first = static_cast<const std::uint8_t*>(data);
  // The bytes are copied before the lock is taken, so the lock covers only the append; null data
  // with zero bytes gives an empty packet.
  CPacket packet{packetId, std::vector<std::uint8_t>(first, first + bytes)};
  const std::lock_guard hold(recordLock);
  posted.push_back(std::move(packet));
  return kResultNoError;
}

int CHostController::beginParameterEdit(const char* identifier) {
  return recordEdit(identifier, true);
}

int CHostController::endParameterEdit(const char* identifier) {
  return recordEdit(identifier, false);
}

std::vector<std::int32_t> CHostController::latencyReports() const {
  // With a count of 300, this reads 256 slots; the acquire load of the count makes every slot
  // written before it visible.
  const std::size_t count = std::min(latencyReportCount(), kLatencyReportCapacity);
  std::vector<std::int32_t> kept(count);
  for (std::size_t i = 0; i < count; ++i) kept[i] = reports[i].load(std::memory_order_relaxed);
  return kept;
}

std::vector<CHostController::CPacket> CHostController::packets() const {
  const std::lock_guard hold(recordLock);
  // Returns a copy made under the lock, so the caller can walk it while the instance keeps
  // posting.
  return posted;
}

std::vector<CHostController::CEdit> CHostController::edits() const {
  const std::lock_guard hold(recordLock);
  return gestures;
}

int CHostController::recordEdit(const char* identifier, bool begins) {
  if (identifier == nullptr) return kResultInvalidArgument;
  CEdit edit{identifier, begins};
  const std::lock_guard hold(recordLock);
  gestures.push_back(std::move(edit));
  return kResultNoError;
}

}  // namespace qln
