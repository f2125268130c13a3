/*
 * Tests the built plug-in module through a test host that loads it, reads its description and
 * drives instances the way a host would. The fixture points the module's data and state folders at
 * a private temporary folder and starts the host before each test. Tests create a CModuleInstance
 * from host.effect(), initialize it, and then set parameters by text, save and restore chunks,
 * send notifications, or render blocks and read one.out. The last test works without the fixture
 * and loads and unloads the module twice.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/ModuleHost.h"
#include "support/StoredValues.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

// The module keeps its application data and its log in the platform's
// folders: point them at private ones.
class EmberlineModuleTest : public ::testing::Test {
 protected:
  // The variables are set before start() so the module already finds the private folders when it
  // is loaded; the last argument 1 replaces any value the environment already had.
  void SetUp() override {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    // An empty string from start() means the module is loaded; any other text fails the test and
    // is printed as the reason.
    ASSERT_EQ(host.start(), "");
  }
  // Deletes the private folders and everything the module wrote there, the log included.
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder = uniqueTempPath("qln-module");
  CModuleHost host;
};

// A user learns of problems from the log the module writes into the
// state folder, under the maker's and the product's folders.
TEST_F(EmberlineModuleTest, WritesItsDebugLogIntoTheUserStateFolder) {
  // The log lies under the redirected state folder, then the maker's and the product's folders;
  // only its first line is checked.
  const std::filesystem::path file = folder / "state" / "Quillon" / "Emberline" / "Emberline.log";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::string first;
  std::getline(in, first);
  // getline stops at '\n' and keeps the '\r' before it, so the expected line ends in '\r' when the
  // log's lines end in CR LF.
  EXPECT_EQ(first, "Initializing application...\r");
}

// The expected properties of a component, from the closed form of its
// identifiers: 0x41414141 + 256 * (input's place) + (output's place).
CHostPropertyMap::CValues componentProperties(std::uint32_t place, std::uint32_t format) {
  // Input and output share one place, so both offsets use it: place 1 gives 0x41414141 + 0x100 + 1
  // = 0x41414242, and key 14 then holds 0x42414242. Even place 12 stays below 0x7FFFFFFF, so the
  // cast keeps the value.
  const auto id = static_cast<std::int32_t>(0x41414141u + place * 256u + place);
  return {{11, 0x516C6C6E},  // "Qlln"
          {12, 0x3232326C},  // "222l"
          {13, id},
          {14, id + 0x01000000},
          {51, static_cast<std::int32_t>(format)},
          {52, static_cast<std::int32_t>(format)},
          {58, 0x7FFFFFFF},
          {60, 1}};
}

TEST_F(EmberlineModuleTest, DescribesTheEffect) {
  std::uint64_t version = 0;
  // version starts at zero, so a call that reports success without writing through the pointer
  // fails the next check.
  EXPECT_EQ(host.entryPoints.acfGetSDKVersion(&version), kResultNoError);
  EXPECT_EQ(version, 0x00000202009816E6u);
  EXPECT_EQ(host.collection.manufacturer(), "Quillon");
  // The short forms follow the full name in this order, and the effect's own names below must
  // equal the same list.
  EXPECT_EQ(host.collection.packageNames(),
            (std::vector<std::string>{"Emberline", "Embrlne", "Emberl", "Embr"}));
  EXPECT_EQ(host.collection.packageVersion(), 1u);
  // Asserted rather than expected, because effects()[0] on the next line needs at least one
  // element.
  ASSERT_EQ(host.collection.effects().size(), 1u);
  EXPECT_EQ(host.collection.effects()[0].id, "com.quillon.emberline");

  const CHostEffectDescriptor& effect = host.effect();
  EXPECT_EQ(effect.names(), host.collection.packageNames());
  EXPECT_EQ(effect.categories(), 0x40u);  // "Harmonic"
  EXPECT_EQ(effect.properties(), (CHostPropertyMap::CValues{{308, 1}}));
  EXPECT_NE(effect.effectParametersCreator(), nullptr);
  EXPECT_NE(effect.guiCreator(), nullptr);

  // One format word for each component place, in order; place indexes this table and also drives
  // the identifiers in componentProperties, so the thirteen entries must match the component count
  // asserted next.
  const std::uint32_t formats[] = {0x1,     0x10002, 0x20003, 0x30004, 0x40004, 0x50005, 0x60006,
                                   0x70006, 0x80007, 0x90007, 0xA0008, 0xB0007, 0xC0008};
  ASSERT_EQ(effect.components().size(), std::size(formats));
  for (std::uint32_t place = 0; place < std::size(formats); ++place) {
    const CHostEffectDescriptor::CComponent& component = effect.components()[place];
    EXPECT_EQ(component.properties, componentProperties(place, formats[place])) << place;
    EXPECT_FALSE(component.declares(CRenderField::kSideChainIndex));
    EXPECT_TRUE(component.declares(CRenderField::kPrivateData));
  }
}

TEST_F(EmberlineModuleTest, OtherEntryPointsAnswerAsTheHostExpects) {
  // Both out-pointers start non-null, pointing at the collection, so the nullptr checks prove that
  // each entry point clears its output rather than leaving it untouched.
  CACFUnknown* component = &host.collection;
  EXPECT_EQ(host.entryPoints.acfRegisterComponent(&host.collection, 0, &component), kResultNoError);
  EXPECT_EQ(component, nullptr);
  void* factory = &host.collection;
  // The class factory is refused with -20009 even when asked for the collection's own interface
  // id.
  EXPECT_EQ(host.entryPoints.aaxGetClassFactory(&host.collection, &kInterfaceIdCollection,
                                                &kInterfaceIdCollection, &factory),
            -20009);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(host.entryPoints.acfCanUnloadNow(&host.collection), kResultNoError);
  {
    // The inner scope bounds this instance's life: while it exists aaxCanUnloadNow answers that
    // the module is in use, and once it is destroyed the call answers no error again.
    CModuleInstance one(host.effect());
    ASSERT_EQ(one.initialize(), "");
    EXPECT_EQ(host.entryPoints.aaxCanUnloadNow(&host.collection), kResultModuleInUse);
  }
  EXPECT_EQ(host.entryPoints.aaxCanUnloadNow(&host.collection), kResultNoError);
  // The framework stays inside the module.
  EXPECT_EQ(dlsym(host.library(), "_ZN3qln12CApplication8instanceEv"), nullptr);
}

TEST_F(EmberlineModuleTest, ParametersReadTypedTextAndShowIt) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  // Identifiers in parameter order: parameterAt(i) must give kIdentifiers[i], so the count is
  // asserted first to keep i inside the table.
  const char* const kIdentifiers[] = {"MasterBypassID", "Oversmp", "Model",  "Mode",
                                      "VParam",         "IParam",  "EmphLo", "EmphHi",
                                      "EQLo",           "EQHi",    "OutGain"};
  ASSERT_EQ(one.instance->parameterCount(), static_cast<std::int32_t>(std::size(kIdentifiers)));
  for (std::int32_t i = 0; i < one.instance->parameterCount(); ++i) {
    const AAX_IParameter& parameter = *one.instance->parameterAt(i);
    EXPECT_STREQ(parameter.identifier(), kIdentifiers[i]);
    // Every shown text reads back as a value with the same text; the model
    // slots past the stored models all show "Reserve", which names no one
    // slot and is not read back.
    for (const double normalized : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      AAX_CString shown;
      ASSERT_TRUE(parameter.normalizedToString(normalized, 0, shown));
      if (shown.view() == "Reserve") continue;
      double read = -1.0;
      ASSERT_TRUE(parameter.stringToNormalized(shown.get(), read));
      AAX_CString again;
      ASSERT_TRUE(parameter.normalizedToString(read, 0, again));
      // Texts are compared rather than values, because a text on a stepped scale covers a range:
      // read can differ from normalized while showing the same text.
      EXPECT_EQ(again.view(), shown.view()) << kIdentifiers[i] << " at " << normalized;
    }
  }
  // The bypass parameter's identifier and its display name differ.
  EXPECT_STREQ(one.instance->findParameter("MasterBypassID")->name(), "Master Bypass");

  // Normalised values from the scales: VParam -12..0 dB, OutGain and EQLo
  // -12..12 dB, EmphLo -24..24 dB.
  struct {
    const char* id;
    const char* typed;
    const char* shown;
    double normalized;
  } const kCases[] = {
      {"VParam", "-3", "-3.0", 0.75},      {"OutGain", "-3", "-3.0", 0.375},
      {"EQLo", "-4.5", "-4.5", 0.3125},    {"EmphLo", "6", "6.0", 0.625},
      {"Oversmp", "4X", "4X", -1.0},       {"Oversmp", "Auto", "Auto", 0.0},
      {"Model", "12AX7", "12AX7", -1.0},   {"Model", "5842", "5842", 0.0},
      {"Model", "7250", "7250", 0.5},      {"Mode", "Lvl.dep", "Lvl.dep", -1.0},
      {"MasterBypassID", "On", "On", 1.0}, {"MasterBypassID", "Off", "Off", 0.0},
  };
  for (const auto& c : kCases) {
    // The typed and shown texts are kept apart because the shown text can add a decimal, as typed
    // -3 shows -3.0.
    ASSERT_EQ(one.setText(c.id, c.typed), kResultNoError) << c.id;
    EXPECT_EQ(one.text(c.id), c.shown) << c.id << " " << c.typed;
    // A normalized value of -1 marks a case where only the text is checked. The others are (value
    // - minimum) / (maximum - minimum): VParam -3 gives 9 / 12 = 0.75, OutGain -3 gives 9 / 24 =
    // 0.375, EQLo -4.5 gives 7.5 / 24 = 0.3125, EmphLo 6 gives 30 / 48 = 0.625.
    if (c.normalized >= 0.0) {
      EXPECT_NEAR(one.instance->findParameter(c.id)->normalizedValue(), c.normalized, 1e-6) << c.id;
    }
  }
  // Text that does not read is refused and changes nothing.
  for (const auto& [id, typed] : {std::pair{"Model", "ECC99"}, {"VParam", "loud"}}) {
    // Both identifiers name existing parameters, so only the typed text is unreadable; comparing
    // the value read before and after shows that the refused read left it as it was.
    const AAX_IParameter& parameter = *one.instance->findParameter(id);
    const double before = parameter.normalizedValue();
    double read = -1.0;
    EXPECT_FALSE(parameter.stringToNormalized(typed, read)) << id;
    EXPECT_EQ(parameter.normalizedValue(), before) << id;
  }
  // The host's maximum length cuts the text.
  AAX_CString cut;
  // A maximum length of 3 keeps only the first three characters of the text for 1.0.
  ASSERT_TRUE(one.instance->findParameter("Mode")->normalizedToString(1.0, 3, cut));
  EXPECT_EQ(cut.view(), "Lvl");
}

TEST_F(EmberlineModuleTest, ChunkHoldsTheProgramUntilAParameterChanges) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  // count and id start at values the calls must overwrite; the refused lookup at index 1 must also
  // reset id to 0.
  std::int32_t count = 0;
  std::uint32_t id = 7;
  EXPECT_EQ(one.instance->getNumberOfChunks(count), kResultNoError);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(one.instance->getChunkIdFromIndex(0, id), kResultNoError);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(one.instance->getChunkIdFromIndex(1, id), -20006);
  EXPECT_EQ(id, 0u);

  // A non-default OutGain makes the chunk distinguishable from a fresh instance's state, and its
  // text is checked again after the restore.
  ASSERT_EQ(one.setText("OutGain", "-3"), kResultNoError);
  std::uint32_t size = 0;
  ASSERT_EQ(one.instance->getChunkSize(1, size), kResultNoError);
  CHostChunk chunk(size);
  ASSERT_EQ(one.instance->getChunk(1, chunk.record()), kResultNoError);
  // getChunk reports the same size that getChunkSize announced.
  EXPECT_EQ(chunk.record().size, size);
  EXPECT_EQ(chunk.record().version, 1);
  EXPECT_EQ(chunk.name(), "");
  // An unknown chunk id is refused with -20007, the same code that compareActiveChunk and setChunk
  // give for id 2 below.
  EXPECT_EQ(one.instance->getChunk(2, chunk.record()), -20007);
  EXPECT_TRUE(one.isActive(chunk));

  // Changing a parameter after the save makes the saved chunk differ from the active program.
  ASSERT_EQ(one.setText("OutGain", "-2"), kResultNoError);
  EXPECT_FALSE(one.isActive(chunk));
  // A copy with identifier 2 asks compareActiveChunk about an id the module does not have.
  CHostChunk otherId = chunk;
  otherId.record().identifier = 2;
  bool equal = true;
  EXPECT_EQ(one.instance->compareActiveChunk(otherId.record(), equal), -20007);

  // Restored into another instance, bit for bit, with the host parameter
  // mirrored.
  CModuleInstance two(host.effect());
  ASSERT_EQ(two.initialize(), "");
  // A new instance starts from the defaults, which differ from OutGain -3, so the chunk is not
  // active before setChunk.
  EXPECT_FALSE(two.isActive(chunk));
  ASSERT_EQ(two.instance->setChunk(1, chunk.record()), kResultNoError);
  EXPECT_TRUE(two.isActive(chunk));
  // Saving again from the second instance must give the same bytes, so the restore loses nothing
  // the save wrote.
  const CHostChunk saved = two.saveChunk();
  EXPECT_TRUE(std::equal(saved.bytes().begin(), saved.bytes().end(), chunk.bytes().begin(),
                         chunk.bytes().end()));
  // The host-side parameter follows the restored program and shows -3 with one decimal.
  EXPECT_EQ(two.text("OutGain"), "-3.0");
  EXPECT_EQ(two.instance->setChunk(2, chunk.record()), -20007);
}

TEST_F(EmberlineModuleTest, ForeignChunkChangesNothingAndIsRefused) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  // Saved before the attempt, so isActive afterwards shows that the refused chunk left the program
  // untouched.
  const CHostChunk before = one.saveChunk();
  CHostChunk foreign;
  const std::uint8_t bytes[] = {'a', 'b', 'n', 'k', 0, 0, 0, 4, 1, 2, 3, 4};
  // Same chunk id and version as the module's own chunk, so only the content is foreign.
  foreign.assign(1, 1, bytes);
  EXPECT_EQ(one.instance->setChunk(1, foreign.record()), kResultMalformedChunkData);
  EXPECT_TRUE(one.isActive(before));
}

// Stored values no parameter allows: the host hears of the refusal, the
// program stays and the sound stays finite.
TEST_F(EmberlineModuleTest, ChunkWithHostileStoredValuesIsRefused) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  const CHostChunk before = one.saveChunk();
  // Each case patches a copy of the same original bytes, never the result of the case before.
  const std::vector<std::uint8_t> saved(before.bytes().begin(), before.bytes().end());
  for (const test::CHostileStoredValue& c : test::kHostileStateValues) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    const std::vector<std::uint8_t> patched = patchedProgramChunk(saved, c.key, c.index, c.value);
    // An empty result would leave nothing to refuse, so the case stops here instead of testing an
    // unpatched chunk.
    ASSERT_FALSE(patched.empty());
    CHostChunk chunk;
    chunk.assign(CModuleInstance::kChunkId, 1, patched);
    EXPECT_EQ(one.instance->setChunk(CModuleInstance::kChunkId, chunk.record()),
              kResultMalformedChunkData);
    EXPECT_TRUE(one.isActive(before));
    // Rendering after the refusal checks that the kept program still gives finite output on every
    // channel.
    one.render();
    for (const std::vector<float>& channel : one.out) {
      for (const float sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
  }
}

// A non-finite input sample enters as silence: the output is bit for bit
// that of the same input with a zero there, on every channel.
TEST_F(EmberlineModuleTest, NonFiniteInputSampleActsAsSilence) {
  // Both instances get the same input except at one position, where one gets 0 and the other the
  // non-finite value; 40 blocks carry any trace of that sample into later output.
  constexpr std::int64_t kReplacedAt = 300;
  constexpr int kBlocks = 40;
  for (const float poison :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(poison);
    CModuleInstance silenced(host.effect());
    CModuleInstance poisoned(host.effect());
    ASSERT_EQ(silenced.initialize(), "");
    ASSERT_EQ(poisoned.initialize(), "");
    for (int block = 0; block < kBlocks; ++block) {
      silenced.render(kReplacedAt, 0.0f);
      poisoned.render(kReplacedAt, poison);
      for (std::size_t channel = 0; channel < CModuleInstance::kChannels; ++channel) {
        // memcmp compares bit patterns, which is stricter than ==: -0.0f and 0.0f, for example,
        // count as different here.
        ASSERT_EQ(std::memcmp(poisoned.out[channel].data(), silenced.out[channel].data(),
                              poisoned.out[channel].size() * sizeof(float)),
                  0)
            << "block " << block << ", channel " << channel;
        for (const float sample : poisoned.out[channel]) ASSERT_TRUE(std::isfinite(sample));
      }
    }
  }
}

// Switching the oversampling changes the latency when the new lane takes over:
// reported once, on the render call where it changed.
TEST_F(EmberlineModuleTest, ReportsALatencyChangeOnce) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  // 100 blocks at 1X let any earlier switch finish and be reported before the baseline count is
  // taken.
  ASSERT_EQ(one.setText("Oversmp", "1X"), kResultNoError);
  for (int block = 0; block < 100; ++block) one.render();
  const std::size_t reportsBefore = one.controller.latencyReportCount();
  ASSERT_EQ(one.setText("Oversmp", "8X"), kResultNoError);
  std::vector<int> reportingBlocks;
  // The count is read before and after each render, so each block that raised it is recorded;
  // exactly one block may raise it, by exactly one.
  for (int block = 0; block < 400; ++block) {
    const std::size_t count = one.controller.latencyReportCount();
    one.render();
    if (one.controller.latencyReportCount() != count) reportingBlocks.push_back(block);
  }
  ASSERT_EQ(reportingBlocks.size(), 1u);
  EXPECT_EQ(one.controller.latencyReportCount(), reportsBefore + 1);
  EXPECT_GT(one.controller.latency(), 0);
}

// A host learns the latency an instance starts with (2X oversampling
// delays) from the first render, once.
TEST_F(EmberlineModuleTest, ReportsTheStartingLatencyOnTheFirstRender) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  // initialize alone reports nothing; the first report waits for the first render.
  ASSERT_EQ(one.controller.latencyReportCount(), 0u);
  one.render();
  ASSERT_EQ(one.controller.latencyReportCount(), 1u);
  EXPECT_GT(one.controller.latency(), 0);
  // Later renders with an unchanged setting add no further report.
  for (int block = 0; block < 10; ++block) one.render();
  EXPECT_EQ(one.controller.latencyReportCount(), 1u);
}

// With "Auto" oversampling, going offline at 48 kHz raises the level (so the
// latency) and coming back restores it.
TEST_F(EmberlineModuleTest, OfflineNotificationsSwitchAutoOversampling) {
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  ASSERT_EQ(one.setText("Oversmp", "Auto"), kResultNoError);
  // 400 blocks give an oversampling switch time to complete; settle returns the latency last
  // reported to the controller.
  const auto settle = [&one] {
    for (int block = 0; block < 400; ++block) one.render();
    return one.controller.latency();
  };
  const std::int32_t realTime = settle();
  ASSERT_EQ(one.instance->notificationReceived(kNotificationOfflineStart, nullptr, 0),
            kResultNoError);
  const std::int32_t offline = settle();
  EXPECT_GT(offline, realTime);
  ASSERT_EQ(one.instance->notificationReceived(kNotificationOfflineEnd, nullptr, 0),
            kResultNoError);
  // Leaving offline must bring back exactly the real-time latency, not merely a lower one.
  EXPECT_EQ(settle(), realTime);
}

// The host applies a factory program by number, as a user picking it would;
// the values are those of the factory bank's seventh program.
TEST_F(EmberlineModuleTest, ProgramNotificationAppliesAFactoryProgram) {
  constexpr std::uint32_t kProgramCode = 0x514C7067;  // "QLpg"
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  const CHostChunk initial = one.saveChunk();
  // The program number is sent by address with its size, and idle() runs after each notification,
  // before any text is read.
  const auto program = [&one](std::uint32_t number) {
    const int result = one.instance->notificationReceived(kProgramCode, &number, sizeof(number));
    one.instance->idle();
    return result;
  };

  // Program numbers count from 0: program 0 restores the starting state below, so 6 is the seventh
  // program.
  ASSERT_EQ(program(6), kResultNoError);
  EXPECT_EQ(one.text("Model"), "7250");
  EXPECT_EQ(one.text("VParam"), "-3.0");
  EXPECT_EQ(one.text("EmphLo"), "24.0");
  EXPECT_EQ(one.text("EmphHi"), "-24.0");
  EXPECT_FALSE(one.isActive(initial));
  const CHostChunk warm = one.saveChunk();

  // Numbers outside the bank and data of another size change nothing.
  EXPECT_EQ(program(8), kResultInvalidArgument);
  EXPECT_EQ(program(0xFFFFFFFF), kResultInvalidArgument);
  // Two bytes instead of four are refused even though the value 0 names a valid program.
  const std::uint16_t shortNumber = 0;
  EXPECT_EQ(one.instance->notificationReceived(kProgramCode, &shortNumber, sizeof(shortNumber)),
            kResultInvalidArgument);
  EXPECT_EQ(one.instance->notificationReceived(kProgramCode, nullptr, 4), kResultInvalidArgument);
  EXPECT_TRUE(one.isActive(warm));

  // Another instance picking the same program holds the same state, and
  // program 0 brings back the state a new instance starts with.
  CModuleInstance two(host.effect());
  ASSERT_EQ(two.initialize(), "");
  std::uint32_t six = 6;
  ASSERT_EQ(two.instance->notificationReceived(kProgramCode, &six, sizeof(six)), kResultNoError);
  EXPECT_TRUE(two.isActive(warm));
  ASSERT_EQ(program(0), kResultNoError);
  EXPECT_TRUE(one.isActive(initial));
  // Program 0 shows the model that the parameter test reads as normalized 0.0.
  EXPECT_EQ(one.text("Model"), "5842");
}

TEST_F(EmberlineModuleTest, CustomDataNamesTheFactoryPrograms) {
  // The names come back joined by '\n', each one, the last included, followed by a newline and
  // with no terminating zero, so the text is built from written.
  constexpr std::uint32_t kProgramNames = 5;
  const std::string expected =
      "Default\nDense Lows\nVintage Brightness\nPleasant Grittyness\nSwishy Saturation\n"
      "Solidify\nWarm Round Bass\nCrispy Highs\n";
  CModuleInstance one(host.effect());
  ASSERT_EQ(one.initialize(), "");
  std::vector<char> names(expected.size());
  std::uint32_t written = 0;
  ASSERT_EQ(one.instance->getCustomData(kProgramNames, static_cast<std::uint32_t>(names.size()),
                                        names.data(), written),
            kResultNoError);
  EXPECT_EQ(std::string(names.data(), written), expected);
  // One byte short: nothing written, the size needed told.
  written = 0;
  EXPECT_EQ(one.instance->getCustomData(kProgramNames, static_cast<std::uint32_t>(names.size() - 1),
                                        names.data(), written),
            kResultChunkTooSmall);
  EXPECT_EQ(written, expected.size());
}

// Runs without the fixture: only XDG_DATA_HOME is redirected, and both rounds share the same
// folder, which is removed at the end. The instance is destroyed before acfCanUnloadNow is asked,
// and the second round shows that a module loaded again after unload() still starts, initializes
// and renders.
TEST(EmberlineModuleLoadTest, LoadsAndUnloadsTwice) {
  const std::filesystem::path folder = uniqueTempPath("qln-module");
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  for (int round = 0; round < 2; ++round) {
    CModuleHost host;
    ASSERT_EQ(host.start(), "") << round;
    {
      CModuleInstance one(host.effect());
      ASSERT_EQ(one.initialize(), "") << round;
      one.render();
    }
    EXPECT_EQ(host.entryPoints.acfCanUnloadNow(&host.collection), kResultNoError);
    host.unload();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qln::test
