#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioVizCollector.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {
namespace {

constexpr std::uint32_t kFind = CAudioVizCollector::kFindSlotByName;
constexpr std::uint32_t kSteadyClient = 1u << 16;
constexpr std::uint32_t kTogglingClient = 2u << 16;
constexpr std::int32_t kSlots = 4;
// Slots 0 and 1 stay subscribed; 2 and 3 come and go.
constexpr std::int32_t kSteadySlots = 2;
constexpr std::int32_t kBlocks = 20000;

// What the editor saw: per slot, the last block number and the record count.
struct CPulled {
  std::array<std::int64_t, kSlots> lastBlock{-1, -1, -1, -1};
  std::int64_t records = 0;
  bool inOrder = true;
  bool rightSlot = true;
};

// Reads one "viz-data" body; records carry their slot as channel and their
// block as sequence.
void readPull(const CWriteSeqBuffer& out, const std::map<std::string, std::int32_t>& slots,
              CPulled& pulled) {
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  CMemoryReaderStatic in(bytes.data(), bytes.size());
  double time = 0.0;
  ASSERT_FALSE(in.readDouble(time));
  for (std::int32_t count = 0; !in.readI32(count) && count != 0;) {
    std::string name;
    ASSERT_FALSE(in.readString(name));
    const std::int32_t slot = slots.at(name);
    for (std::int32_t index = 0; index < count; ++index) {
      CAudioVizDataPtr record;
      ASSERT_FALSE(CAudioVizData::read(in, record));
      ASSERT_TRUE(record);
      const auto block = static_cast<std::int64_t>(record->head.sequence);
      pulled.inOrder = pulled.inOrder && block > pulled.lastBlock[slot];
      pulled.rightSlot = pulled.rightSlot && record->head.channel == slot;
      pulled.lastBlock[slot] = block;
      ++pulled.records;
    }
  }
}

// The audio thread produces into every slot that collects and applies the
// subscription changes at each block start, while the editor thread pulls and
// a message thread subscribes and unsubscribes. Every record accepted arrives
// once, in production order, in its own slot.
TEST(CAudioVizCollectorConcurrencyTest, ProduceSubscribeAndPullRunTogether) {
  CAudioVizCollector viz;
  ASSERT_FALSE(viz.initialize());
  std::map<std::string, std::int32_t> slots;
  for (std::int32_t index = 0; index < kSlots; ++index) {
    const std::string name = "slot" + std::to_string(index);
    std::int32_t slot = -1;
    ASSERT_FALSE(
        viz.listen(index < kSteadySlots ? kSteadyClient : kTogglingClient, name, kFind, slot));
    slots[name] = slot;
  }
  // The audio thread applies subscriptions only when its try-lock wins; on a
  // loaded machine the message thread can hold that lock at every block start,
  // so the steady slots start out applied.
  viz.applyPendingSubscriptions();

  std::atomic<bool> audioDone{false};
  std::atomic<std::int64_t> accepted{0};
  std::thread audio([&] {
    for (std::int32_t block = 0; block < kBlocks; ++block) {
      viz.beginBlock();
      for (std::int32_t slot = 0; slot < kSlots; ++slot) {
        if (!viz.isCollecting(slot)) continue;
        auto meter = CAudioVizData::make<CAudioVizDataMeter>();
        meter->head.channel = slot;
        meter->head.sequence = viz.sequenceNumber();
        if (viz.addRecord(slot, std::move(meter))) accepted.fetch_add(1);
      }
    }
    audioDone = true;
  });
  std::thread messages([&] {
    for (int round = 0; !audioDone; ++round) {
      const std::string name = "slot" + std::to_string(kSteadySlots + round % 2);
      std::int32_t slot = -1;
      EXPECT_FALSE(viz.listen(kTogglingClient, name, kFind, slot));
      viz.unlisten(kTogglingClient, slot);
      viz.unlisten(kTogglingClient, slot);
      EXPECT_FALSE(viz.listen(kTogglingClient, name, kFind, slot));
    }
  });
  CPulled pulled;
  for (double time = 0.0; !audioDone; time += 1.0) {
    CWriteSeqBuffer out;
    ASSERT_FALSE(viz.writeVizData(time, out));
    readPull(out, slots, pulled);
  }
  audio.join();
  messages.join();
  CWriteSeqBuffer last;
  ASSERT_FALSE(viz.writeVizData(0.0, last));
  readPull(last, slots, pulled);

  EXPECT_EQ(pulled.records, accepted.load());
  EXPECT_TRUE(pulled.inOrder);
  EXPECT_TRUE(pulled.rightSlot);
  EXPECT_GT(pulled.lastBlock[0], 0);
  viz.applyPendingSubscriptions();
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    EXPECT_EQ(viz.subscriberCount(slot), 1) << "slot " << slot;
  }
}

}  // namespace
}  // namespace qln::test
