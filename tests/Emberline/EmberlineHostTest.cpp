/*
 * Runs the emberline host program as a child process through the shell and checks what it leaves
 * behind: the stdout report, the stderr errors, the exit codes and the rendered sound files.
 * writeSound makes test inputs with libsndfile as one sine tone per channel. run builds a quoted
 * command line, sends both streams into files in the test's folder, reads them back with readText
 * and deletes them. render wraps run for the render subcommand and turns a nonzero exit into an
 * assertion failure that carries stderr. Each test gets a fresh folder, and XDG_DATA_HOME points
 * inside it.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "support/SoundFile.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

namespace fs = std::filesystem;

// What a run of the host program left: its exit code and its two streams.
struct CRun {
  // Stays -1 when the child did not exit normally, for example when a signal ended it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes. Binary mode keeps every "\r", which matters because stderr is
// compared byte for byte. A file that cannot be opened yields an empty string.
std::string readText(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Fills every channel c with a sine at 220·(c+1) Hz and amplitude 0.4, so channel 0 is at 220 Hz
// and channel 2 at 660 Hz. Because no two channels match, a swapped channel shows up as a
// difference.
void writeSound(const fs::path& path, int format, int channels, int rate, sf_count_t frames) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // With a null handle, sf_strerror reports why sf_open failed.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // Samples are interleaved frame by frame: sample c of frame i is at index i·channels + c.
  std::vector<double> samples(static_cast<std::size_t>(frames * channels));
  constexpr double kLevel = 0.4;
  constexpr double kBaseHz = 220.0;
  for (sf_count_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples[static_cast<std::size_t>(i * channels + c)] =
          kLevel *
          std::sin(2.0 * std::numbers::pi * kBaseHz * (c + 1) * static_cast<double>(i) / rate);
    }
  }
  // The write must accept every frame; a short count fails the test.
  ASSERT_EQ(sf_writef_double(file, samples.data(), frames), frames);
  sf_close(file);
}

// Returns HUGE_VAL when the lengths differ, so any tolerance check fails. Otherwise it returns the
// largest absolute sample difference, which is 0 for two empty sounds.
double maxDifference(const CSound& a, const CSound& b) {
  if (a.samples.size() != b.samples.size()) return HUGE_VAL;
  double worst = 0.0;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    worst = std::max(worst, std::abs(a.samples[i] - b.samples[i]));
  }
  return worst;
}

class EmberlineHostTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 48000;
  // At kRate this is 0.125 s of audio.
  static constexpr sf_count_t kFrames = 6000;

  void SetUp() override {
    fs::create_directories(folder);
    // The last argument, 1, overwrites any inherited value, so the host's data folder is always
    // "data" inside the test folder.
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The host path and both redirect targets are single-quoted so that the shell keeps spaces
  // intact. `arguments` is pasted in unquoted, so callers supply their own quoting, and the tests
  // rely on this to pass line breaks.
  CRun run(const std::string& arguments) const {
    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";
    const std::string command = std::string("'") + EMBERLINE_HOST_PATH + "' " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    // std::system returns a wait status, not the exit code itself, so the code is taken out with
    // WIFEXITED and WEXITSTATUS.
    const int status = std::system(command.c_str());
    CRun result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(out);
    result.err = readText(err);
    // Deleting the capture files leaves only files the test made, which expectNothingWritten
    // checks.
    fs::remove(out);
    fs::remove(err);
    return result;
  }
  // Returns the path single-quoted, ready to paste into a command line.
  std::string path(const char* name) const { return "'" + (folder / name).string() + "'"; }
  // Renders `in` to `out` with `options`; the run's failure as text.
  ::testing::AssertionResult render(const char* in, const char* out,
                                    const std::string& options = "") const {
    // Options come last, so an empty `options` just leaves a trailing space.
    const CRun result = run("render " + path(in) + " " + path(out) + " " + options);
    if (result.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << result.exitCode << ": " << result.err;
  }

  // The member initialiser runs before SetUp, which then creates the folder.
  fs::path folder = uniqueTempPath("qln-host");
};

TEST_F(EmberlineHostTest, InfoListsTheDescriptionAndEveryParameter) {
  const CRun result = run("info");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* identifier : {"MasterBypassID", "Oversmp", "Model", "Mode", "VParam", "IParam",
                                 "EmphLo", "EmphHi", "EQLo", "EQHi", "OutGain"}) {
    // Each identifier is searched with two spaces before it and one after, so "Mode" does not
    // match inside "Model".
    EXPECT_NE(result.out.find(std::string("  ") + identifier + " "), std::string::npos)
        << identifier;
  }
  // The eleven identifiers above match the count that info prints.
  EXPECT_NE(result.out.find("parameters (11)"), std::string::npos);
  EXPECT_NE(result.out.find("Harmonic"), std::string::npos);
  // Mono and stereo components, each with its own formats.
  EXPECT_NE(result.out.find("0x00001 (1 ch) -> 0x00001 (1 ch)"), std::string::npos);
  EXPECT_NE(result.out.find("0x10002 (2 ch) -> 0x10002 (2 ch)"), std::string::npos);
  EXPECT_NE(result.out.find("Warm Round Bass"), std::string::npos);
}

// The output takes the input's container, sample type, channel count and
// rate; bypassed and aligned it is the input itself, to the sample type's
// precision.
TEST_F(EmberlineHostTest, BypassedAlignedRenderGivesTheInputBackInItsFormat) {
  // Every case needs an exact match except the double-precision one, which may differ by up to
  // 1e-7.
  struct {
    const char* name;
    int format;
    int channels;
    int rate;
    double tolerance;
  } const kCases[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.0},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, 1e-7},
      {"pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000, 0.0},
      {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 48000, 0.0},
      // Stems: every channel its own tone, so a swapped channel shows.
      {"three.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3, 48000, 0.0},
      {"six.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000, 0.0},
      {"eight.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8, 44100, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own input, in its own format, before rendering it.
    writeSound(folder / c.name, c.format, c.channels, c.rate, kFrames);
    const std::string out = std::string("out-") + c.name;
    ASSERT_TRUE(render(c.name, out.c_str(), "--set Bypass=On --align"));
    const CSound in = readSound(folder / c.name, CSampleScale::kIntegers);
    const CSound rendered = readSound(folder / out, CSampleScale::kIntegers);
    // The full format word is compared, so both the container and the sample type must come out
    // unchanged.
    EXPECT_EQ(rendered.info.format, c.format);
    EXPECT_EQ(rendered.info.channels, c.channels);
    EXPECT_EQ(rendered.info.samplerate, c.rate);
    EXPECT_LE(maxDifference(rendered, in), c.tolerance);
  }
}

TEST_F(EmberlineHostTest, ReportsLatencyAndLevels) {
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, kFrames);
  const CRun result =
      run("render " + path("in.wav") + " " + path("out.wav") + " --set Bypass=On --set Oversmp=1X");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Only the presence of a latency line is checked, not its value.
  EXPECT_NE(result.out.find("latency:"), std::string::npos);
  // A sine at 0.4: peak 20 log10(0.4) = -7.96 dBFS, RMS 3.01 dB lower.
  EXPECT_NE(result.out.find("input:         peak   -7.96 dBFS, RMS  -10.97 dBFS"),
            std::string::npos)
      << result.out;
}

// Program 6 holds these values; typed one by one over the first program
// they give the same sound, but for the rounding of the typed decimals
// (single-precision steps of a signal at 0.4).
TEST_F(EmberlineHostTest, ProgramEqualsItsValuesTyped) {
  // Four renders of the same input: by program number, by preset name, by typed values, and with
  // the defaults.
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, kFrames);
  ASSERT_TRUE(render("in.wav", "program.wav", "--program 6"));
  ASSERT_TRUE(render("in.wav", "preset.wav", "--preset 'Warm Round Bass'"));
  ASSERT_TRUE(render("in.wav", "typed.wav",
                     "--program 0 --set Model=7250 --set VParam=-3 --set IParam=-7.97 "
                     "--set EmphLo=24 --set EmphHi=-24 --set EQLo=1.05 --set EQHi=1.04 "
                     "--set OutGain=1.95"));
  ASSERT_TRUE(render("in.wav", "default.wav"));
  const CSound program = readSound(folder / "program.wav", CSampleScale::kIntegers);
  // The program and the preset of the same name must be bit-identical.
  EXPECT_EQ(readSound(folder / "preset.wav", CSampleScale::kIntegers).samples, program.samples);
  EXPECT_LE(maxDifference(readSound(folder / "typed.wav", CSampleScale::kIntegers), program), 1e-6);
  // The default render must differ by more than 1e-2, so that the program's settings are shown to
  // matter.
  EXPECT_GT(maxDifference(readSound(folder / "default.wav", CSampleScale::kIntegers), program),
            1e-2);
}

TEST_F(EmberlineHostTest, SavedStateReproducesTheRender) {
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kRate, kFrames);
  ASSERT_TRUE(
      render("in.wav", "first.wav",
             "--program 3 --set OutGain=-2 --set Mode=Lvl.dep --state-out " + path("state.bin")));
  ASSERT_GT(fs::file_size(folder / "state.bin"), 0u);
  // This render is given only the saved state, so any match with the first render comes from that
  // state.
  ASSERT_TRUE(render("in.wav", "second.wav", "--state-in " + path("state.bin")));
  ASSERT_TRUE(render("in.wav", "default.wav"));
  const CSound first = readSound(folder / "first.wav", CSampleScale::kIntegers);
  EXPECT_EQ(readSound(folder / "second.wav", CSampleScale::kIntegers).samples, first.samples);
  // The difference from the default render shows that the state carried something.
  EXPECT_NE(readSound(folder / "default.wav", CSampleScale::kIntegers).samples, first.samples);
}

// Each failure: exit code 1, exactly its one line on stderr (typed control
// characters quoted), and nothing written beside the files the test made.
TEST_F(EmberlineHostTest, FailuresLeaveOneLineAndNoOutput) {
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, kFrames);
  // Input files for the error cases: bytes that are not a state, a sound file that is really text,
  // a named pipe, and an oversized file.
  std::ofstream(folder / "corrupt.bin", std::ios::binary) << "not a state at all";
  std::ofstream(folder / "text.wav") << "plain text";
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // Sparse: it costs no disk, only its size is large.
  std::ofstream(folder / "huge.bin").close();
  // 16·1024·1024 + 1 = 16777217 bytes, one byte past the 16777216-byte limit named in the expected
  // message.
  fs::resize_file(folder / "huge.bin", 16u * 1024u * 1024u + 1u);
  const std::string in = (folder / "in.wav").string();
  // Gives the unquoted path, which is how the host prints file names in its messages.
  const auto at = [this](const char* name) { return (folder / name).string(); };
  struct {
    const char* what;
    std::string arguments;
    std::string message;
  } const kCases[] = {
      {"unknown parameter", "--set Nope=1", "unknown parameter 'Nope'"},
      {"unreadable model", "--set Model=ECC99", "parameter 'Model' does not take 'ECC99'"},
      {"unreadable level", "--set VParam=loud", "parameter 'VParam' does not take 'loud'"},
      {"unknown program", "--program 8", "no factory program 8"},
      {"unknown preset", "--preset Nothing", "no factory program named 'Nothing'"},
      {"corrupt state", "--state-in " + path("corrupt.bin"),
       "the plug-in does not take this state"},
      {"missing state", "--state-in " + path("missing.bin"),
       "cannot read '" + at("missing.bin") + "'"},
      {"device as state", "--state-in /dev/zero", "'/dev/zero' is not a regular file"},
      {"pipe as state", "--state-in " + path("fifo"), "'" + at("fifo") + "' is not a regular file"},
      {"state too large", "--state-in " + path("huge.bin"),
       "'" + at("huge.bin") + "' is larger than a state can be (16777216 bytes at most)"},
      // The shell passes the line breaks and control characters inside the
      // quotes on as they are.
      {"name with a line break", "--set 'Out\nGain=-3'", "unknown parameter 'Out\\nGain'"},
      {"text with control characters", "--set 'OutGain=-3\r\n\t\x1b[1m\x7f'",
       "parameter 'OutGain' does not take '-3\\r\\n\\t\\x1B[1m\\x7F'"},
      {"automation without a time", "--automate OutGain=-6",
       "--automate takes NAME=TEXT@SECONDS, not 'OutGain=-6'"},
      {"automation without a name", "--automate =-6@0.01",
       "--automate takes NAME=TEXT@SECONDS, not '=-6@0.01'"},
      {"automation time not a number", "--automate OutGain=-6@soon",
       "--automate takes a time in seconds from 0 on, not 'soon'"},
      {"automation time negative", "--automate OutGain=-6@-0.01",
       "--automate takes a time in seconds from 0 on, not '-0.01'"},
      {"automation time not finite", "--automate OutGain=-6@inf",
       "--automate takes a time in seconds from 0 on, not 'inf'"},
      // 6000 frames at 48 kHz: the last frame is at 0.124979 s.
      {"automation after the end", "--automate OutGain=-6@0.125",
       "--automate time 0.125 s lies beyond the end of '" + in + "' (0.125 s)"},
      {"automation of an unknown parameter", "--automate Nope=1@0.01", "unknown parameter 'Nope'"},
      {"automation to a bad text", "--automate 'Model=ECC99@0.01'",
       "parameter 'Model' does not take 'ECC99'"},
      {"automation text with a line break", "--automate 'OutGain=-\n6@0.01'",
       "parameter 'OutGain' does not take '-\\n6'"},
  };
  // Every entry in the folder must be a file this test made, or the "data" folder under
  // XDG_DATA_HOME. A leftover out.wav or state.bin fails the test.
  const auto expectNothingWritten = [this] {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "in.wav" || name == "corrupt.bin" || name == "text.wav" ||
                  name == "fifo" || name == "huge.bin" || name == "data")
          << name;
    }
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CRun result = run("--quiet render " + path("in.wav") + " " + path("out.wav") + " " +
                            c.arguments + " --state-out " + path("state.bin"));
    EXPECT_EQ(result.exitCode, 1);
    // The exact match pins the prefix, the message and a single trailing newline.
    EXPECT_EQ(result.err, "emberline-host: " + c.message + "\n");
    expectNothingWritten();
  }
  // For unreadable inputs the test pins only "cannot read" and a single line, not the rest of the
  // message.
  for (const char* input : {"missing.wav", "text.wav"}) {
    SCOPED_TRACE(input);
    const CRun result = run("--quiet render " + path(input) + " " + path("out.wav"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot read"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    expectNothingWritten();
  }
}

// What the plug-in logs as a problem reaches the user: one line each, in
// words (no error identifier, no source locations), before the host's own
// error; --quiet keeps only the latter.
TEST_F(EmberlineHostTest, PluginProblemsGoToStderrUnlessQuiet) {
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kRate, kFrames);
  std::ofstream(folder / "corrupt.bin", std::ios::binary) << "not a state at all";
  const std::string arguments =
      "render " + path("in.wav") + " " + path("out.wav") + " --state-in " + path("corrupt.bin");
  const std::string refused = "emberline-host: the plug-in does not take this state\n";

  const CRun told = run(arguments);
  EXPECT_EQ(told.exitCode, 1);
  const std::string logged = "emberline-host: plug-in: Error: ";
  // An rfind starting at position 0 returns 0 only when stderr begins with the plug-in's log
  // prefix.
  EXPECT_EQ(told.err.rfind(logged, 0), 0u) << told.err;
  ASSERT_GT(told.err.size(), refused.size());
  // The host's own refusal must come last.
  EXPECT_EQ(told.err.substr(told.err.size() - refused.size()), refused);
  // Exactly two lines: the logged problem, then the host's error.
  EXPECT_EQ(std::count(told.err.begin(), told.err.end(), '\n'), 2) << told.err;
  EXPECT_EQ(told.err.find("@qlnstr_"), std::string::npos) << told.err;

  // With --quiet, only the host's error line is left.
  const CRun quiet = run("--quiet " + arguments);
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.err, refused);
}

// A sine through the chain at 1X (nothing between the output gain and the
// host to smear a step), rendered in blocks the changes fall inside of. Each
// automation of the output gain scales the plain render from exactly its
// frame on; changes at the same time apply in command-line order.
TEST_F(EmberlineHostTest, AutomationChangesTheGainFromItsFrameOn) {
  // 36000 / 48000 = 0.75 s.
  constexpr sf_count_t kLongFrames = 36000;  // 0.75 s
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, kLongFrames);
  // The same settings are used for the plain render and for every automated one, so the only
  // difference is the gain automation.
  const std::string common = "--set Oversmp=1X --block 4096";
  ASSERT_TRUE(render("in.wav", "plain.wav", common));
  const CSound plain = readSound(folder / "plain.wav", CSampleScale::kIntegers);
  ASSERT_EQ(plain.samples.size(), static_cast<std::size_t>(kLongFrames * 2));

  // A gain of `db` from `frame` on; 0 dB before the first.
  struct CStep {
    // Frames follow from seconds × 48000. For example, 0.5 s gives frame 24000, 0.25 s gives
    // 12000, 0.6 s gives 28800, and 0.74998 s gives 35999.04, which expects frame 35999.
    sf_count_t frame;
    double db;
  };
  struct {
    const char* what;
    const char* automation;
    std::vector<CStep> steps;
  } const kCases[] = {
      {"one step", "--automate OutGain=-6@0.5", {{24000, -6.0}}},
      {"two steps given late first",
       "--automate OutGain=-3@0.6 --automate OutGain=-6@0.25",
       {{12000, -6.0}, {28800, -3.0}}},
      {"same time, the last given wins",
       "--automate OutGain=-6@0.5 --automate OutGain=-3@0.5",
       {{24000, -3.0}}},
      {"first and last frame",
       "--automate OutGain=-6@0 --automate OutGain=3@0.74998",
       {{0, -6.0}, {35999, 3.0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(render("in.wav", "automated.wav", common + " " + c.automation));
    const CSound automated = readSound(folder / "automated.wav", CSampleScale::kIntegers);
    ASSERT_EQ(automated.samples.size(), plain.samples.size());
    std::size_t step = 0;
    // 1.0 is 0 dB, the gain before the first step.
    double gain = 1.0;
    for (sf_count_t frame = 0; frame < kLongFrames; ++frame) {
      // Applies every step at or before this frame. Steps on the same frame apply in list order,
      // so the last one wins. For example, −6 dB gives 10^(−6/20) ≈ 0.501.
      while (step < c.steps.size() && c.steps[step].frame <= frame) {
        gain = std::pow(10.0, c.steps[step++].db / 20.0);
      }
      for (sf_count_t channel = 0; channel < 2; ++channel) {
        const auto i = static_cast<std::size_t>(frame * 2 + channel);
        // Float samples of the same double computation, scaled.
        ASSERT_NEAR(automated.samples[i], plain.samples[i] * gain, 1e-6)
            << "frame " << frame << " channel " << channel;
      }
    }
  }
}

// Switching the oversampling half-way through renders the whole file, and
// nothing non-finite comes out.
TEST_F(EmberlineHostTest, AutomatedOversamplingSwitchStaysFinite) {
  constexpr sf_count_t kLongFrames = 24000;
  // 24000 frames is 0.5 s, so each switch at 0.25 s falls mid-file, at frame 12000.
  writeSound(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, kLongFrames);
  for (const char* automation :
       {"--set Oversmp=2X --automate Oversmp=1X@0.25",
        "--set Oversmp=1X --automate Oversmp=8X@0.25",
        "--automate Oversmp=Auto@0.1 --offline --automate Bypass=On@0.2"}) {
    SCOPED_TRACE(automation);
    ASSERT_TRUE(render("in.wav", "switched.wav", automation));
    const CSound switched = readSound(folder / "switched.wav", CSampleScale::kIntegers);
    ASSERT_EQ(switched.samples.size(), static_cast<std::size_t>(kLongFrames * 2));
    // isfinite rejects both NaN and infinity.
    for (const double sample : switched.samples) ASSERT_TRUE(std::isfinite(sample));
  }
}

}  // namespace
}  // namespace qln::test
