#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "PluginInterface/AAX_IController.h"

namespace qln {

// The host's controller of one instance: answers the rate, the stem formats
// and the transport it was made with, and records what the instance tells
// the host, in order.
class CHostController final : public AAX_IController {
 public:
  // Latency reports kept; later ones are counted, and the last one kept.
  static constexpr std::size_t kLatencyReportCapacity = 256;

  struct CPacket {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct CEdit {
    std::string identifier;
    // True for the start of a gesture, false for its end.
    bool begins = false;
  };

  // `transport` may be null and otherwise outlives the controller.
  CHostController(double sampleRate, std::uint32_t inputStemFormat, std::uint32_t outputStemFormat,
                  AAX_ITransport* transport = nullptr);
  CHostController(const CHostController&) = delete;
  CHostController& operator=(const CHostController&) = delete;

  int getSampleRate(double& rate) const override;
  int getInputStemFormat(std::uint32_t& format) const override;
  int getOutputStemFormat(std::uint32_t& format) const override;
  AAX_ITransport* transport() const override { return hostTransport; }
  // One caller at a time (the instance's audio thread).
  int setSignalLatency(std::int32_t samples) override;
  // kResultInvalidArgument for null data with a non-zero size.
  int postPacket(std::uint32_t packetId, const void* data, std::uint32_t bytes) override;
  // kResultInvalidArgument for a null identifier.
  int beginParameterEdit(const char* identifier) override;
  int endParameterEdit(const char* identifier) override;

  // ---- What the instance told the host [any thread] ----
  // The first kLatencyReportCapacity reports.
  std::vector<std::int32_t> latencyReports() const;
  // Every report, kept or not.
  std::size_t latencyReportCount() const { return reportCount.load(std::memory_order_acquire); }
  // The last report; 0 before any.
  std::int32_t latency() const { return lastLatency.load(std::memory_order_acquire); }
  std::vector<CPacket> packets() const;
  std::vector<CEdit> edits() const;

 private:
  int recordEdit(const char* identifier, bool begins);

  const double rate;
  const std::uint32_t inputFormat;
  const std::uint32_t outputFormat;
  AAX_ITransport* const hostTransport;

  // Written by the audio thread without locking or allocating.
  std::array<std::atomic<std::int32_t>, kLatencyReportCapacity> reports{};
  std::atomic<std::size_t> reportCount{0};
  std::atomic<std::int32_t> lastLatency{0};

  mutable std::mutex recordLock;
  std::vector<CPacket> posted;
  std::vector<CEdit> gestures;
};

}  // namespace qln
