/*
 * Implements the plug-in host's commands. run takes the global --module and --quiet options from
 * anywhere in the arguments, checks the command, loads the module and dispatches to info, render
 * or demo. info prints the descriptor, then creates a session to list its parameters and programs.
 * render parses its options and reads the input. It then sets the session up in a fixed order,
 * schedules timed parameter changes and runs process, then writes the sound and, if asked, the
 * state. demo feeds a synthesized signal through a preset. process drives the session's render,
 * shows progress and optionally removes the plug-in's latency.
 */
#include "CHostCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>

#include "CConsoleText.h"
#include "CDemoSignal.h"
#include "CPluginModule.h"
#include "PluginInterface/AAX_CString.h"
#include "PluginInterface/AAX_Codes.h"

#if defined(_WIN32)
#include <io.h>
// POSIX and Windows spell isatty and fileno differently; the progress bar uses these names to test
// whether stderr is a terminal.
#define QLN_ISATTY _isatty
#define QLN_FILENO _fileno
#else
#include <unistd.h>
#define QLN_ISATTY isatty
#define QLN_FILENO fileno
#endif

namespace qln {

namespace {

constexpr std::string_view kModuleOption = "--module";
constexpr std::string_view kQuietOption = "--quiet";
// '=' splits NAME=TEXT in --set and --automate; '@' puts the time after the text in --automate.
constexpr char kSettingSeparator = '=';
constexpr char kTimeSeparator = '@';

// Level of `samples` in decibels relative to full scale: the peak and the
// root mean square over every channel.
struct CLevels {
  double peakDb;
  double rmsDb;
};
// The peak is the largest absolute sample of any channel. RMS pools every sample of every channel,
// so longer channels weigh more. With no samples, or only zeros, both levels are minus infinity. A
// single sample of 0.5 gives about -6.02 dBFS for both.
CLevels levels(const std::vector<std::vector<float>>& samples) {
  double peak = 0.0;
  double sumSquares = 0.0;
  std::size_t count = 0;
  for (const auto& channel : samples) {
    for (const float sample : channel) {
      peak = std::max(peak, std::abs(static_cast<double>(sample)));
      sumSquares += static_cast<double>(sample) * sample;
    }
    count += channel.size();
  }
  const double rms = count > 0 ? std::sqrt(sumSquares / static_cast<double>(count)) : 0.0;
  constexpr double kDbPerDecade = 20.0;
  const auto db = [](double level) {
    return level > 0.0 ? kDbPerDecade * std::log10(level)
                       : -std::numeric_limits<double>::infinity();
  };
  return {db(peak), db(rms)};
}

// A bar on stderr, only on a terminal and for renders longer than a second.
class CProgressBar {
 public:
  static constexpr int kWidth = 40;
  static constexpr int kPercent = 100;

  // The bar is drawn only when stderr is a terminal and there are more frames than one second
  // holds. At 48000 Hz, a render of exactly 48000 frames shows no bar.
  CProgressBar(std::size_t totalFrames, double rate)
      : total(totalFrames),
        shown(QLN_ISATTY(QLN_FILENO(stderr)) != 0 && static_cast<double>(totalFrames) > rate) {}
  // The newline is written only if a bar was drawn, so later output starts on a fresh line.
  ~CProgressBar() {
    if (shown && last >= 0) std::fputc('\n', stderr);
  }
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  void update(std::size_t done) {
    if (!shown || total == 0) return;
    // done is clamped to total before scaling. For example, 12000 of 48000 frames gives 25
    // percent, which fills 25 * 40 / 100 = 10 of the 40 cells.
    const auto percent = static_cast<int>(std::min<std::size_t>(done, total) * kPercent / total);
    // The bar is redrawn only when the whole percent changes, so it is drawn at most 101 times
    // whatever the frame count.
    if (percent == last) return;
    last = percent;
    const int filled = percent * kWidth / kPercent;
    // The carriage return puts the cursor back at the start of the line, so each draw overwrites
    // the last.
    std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
  }

 private:
  const std::size_t total;
  const bool shown;
  int last = -1;
};

// The whole text must be one decimal integer within [lowest, highest]. Empty text, trailing
// characters such as "12x", a value too large for int64 and a value outside the bounds all give
// the same message, which names the option, the bounds and the text.
CErrorPtr parseNumber(std::string_view option, const std::string& text, std::int64_t lowest,
                      std::int64_t highest, std::int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || value < lowest || value > highest) {
    return QLN_ERROR(CHostCommands::kMsgBadNumber, option, static_cast<long long>(lowest),
                     static_cast<long long>(highest), text);
  }
  return nullptr;
}

// "NAME=TEXT" split at its first '=', the name not empty.
bool splitSetting(const std::string& text, std::string& name, std::string& value) {
  // The text is split at the first '=', so "mix=a=b" gives name "mix" and value "a=b". An empty
  // value, as in "mix=", is accepted, but "=x" is not.
  const std::size_t equals = text.find(kSettingSeparator);
  if (equals == std::string::npos || equals == 0) return false;
  name = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

// A time in seconds: a finite, non-negative decimal number and nothing else.
bool parseSeconds(const std::string& text, double& seconds) {
  // from_chars takes forms such as "1.5" and "2e-1" but not a leading '+'. "inf" and "nan" parse
  // but fail isfinite.
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, seconds);
  return !text.empty() && failure == std::errc() && stop == end && std::isfinite(seconds) &&
         seconds >= 0.0;
}

// Pairs are joined as "id=value" with ", " between them; an empty map gives an empty string.
std::string formatProperties(const CHostPropertyMap::CValues& values) {
  std::string text;
  for (const auto& [id, value] : values) {
    if (!text.empty()) text += ", ";
    text += std::to_string(id) + "=" + std::to_string(value);
  }
  return text;
}

std::string parameterText(const AAX_IParameter& parameter, double normalized) {
  AAX_CString shown;
  // "-" stands in when the parameter cannot turn the value into text.
  if (!parameter.normalizedToString(normalized, 0, shown)) return "-";
  return std::string(shown.view());
}

}  // namespace

// A later --module replaces an earlier one. Every argument that is neither option keeps its order,
// and the first of these is the command.
CErrorPtr CHostCommands::run(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == kQuietOption) {
      quiet = true;
      continue;
    }
    if (arguments[i] != kModuleOption) {
      rest.push_back(arguments[i]);
      continue;
    }
    // --module as the last argument has no value and is an error.
    if (++i == arguments.size()) return QLN_ERROR(kMsgOptionValue, kModuleOption);
    modulePath = arguments[i];
  }
  if (rest.empty()) return QLN_ERROR(kMsgUsage, kUsage);
  const std::string command = rest.front();
  rest.erase(rest.begin());
  // The command is checked before the module is loaded, so a typing mistake is reported without
  // touching the module.
  if (command != "info" && command != "render" && command != "demo") {
    return QLN_ERROR(kMsgUsage, kUsage);
  }
  CPluginModule module;
  CStderrLogSink problems;
  // With --quiet no sink is installed, so the plug-in's problems are not printed.
  if (!quiet) module.setLogSink(&problems);
  QLN_TRY(module.load(modulePath));
  if (command == "info") {
    if (!rest.empty()) return QLN_ERROR(kMsgUsage, kUsage);
    return info(module);
  }
  if (command == "render") return render(module, rest);
  return demo(module, rest);
}

// The match uses the leading word of kMsgUsage, up to its first space, or all of it if there is
// none. An error therefore counts as a usage error when its identifier equals that word.
bool CHostCommands::isUsage(const CError& error) {
  const std::string_view usage(kMsgUsage);
  return error.identifier() == usage.substr(0, usage.find(' '));
}

CErrorPtr CHostCommands::info(CPluginModule& module) {
  const CHostCollection& collection = module.collection();
  const CHostEffectDescriptor& effect = module.effect();
  // Only the first effect of the collection is named here.
  std::printf("effect:        %s\n", collection.effects().front().id.c_str());
  std::printf("manufacturer:  %s\n", collection.manufacturer().c_str());
  std::string names;
  for (const std::string& name : effect.names()) names += (names.empty() ? "" : ", ") + name;
  std::printf("names:         %s\n", names.c_str());
  std::string packages;
  for (const std::string& name : collection.packageNames()) {
    packages += (packages.empty() ? "" : ", ") + name;
  }
  std::printf("packages:      %s (version %u)\n", packages.c_str(),
              static_cast<unsigned>(collection.packageVersion()));
  std::string categories;
  // Every category whose bit is set is named. The raw mask is also printed in hex, so bits with no
  // entry in kEffectCategories still show.
  for (const CEffectCategory& category : kEffectCategories) {
    if ((effect.categories() & category.bit) != 0) {
      categories += (categories.empty() ? "" : ", ") + std::string(category.name);
    }
  }
  std::printf("category:      %s (0x%X)\n", categories.c_str(),
              static_cast<unsigned>(effect.categories()));
  std::printf("properties:    %s\n", formatProperties(effect.properties()).c_str());
  std::printf("components:\n");
  for (const CHostEffectDescriptor::CComponent& component : effect.components()) {
    // A component without a stem-format property reads as format 0.
    const auto input = static_cast<std::uint32_t>(component.property(kPropertyInputStemFormat, 0));
    const auto output =
        static_cast<std::uint32_t>(component.property(kPropertyOutputStemFormat, 0));
    std::printf("  0x%05X (%d ch) -> 0x%05X (%d ch): %s\n", static_cast<unsigned>(input),
                static_cast<int>(stemChannelCount(input)), static_cast<unsigned>(output),
                static_cast<int>(stemChannelCount(output)),
                formatProperties(component.properties).c_str());
  }

  // The parameters of an instance on the first component.
  const auto channels = stemChannelCount(static_cast<std::uint32_t>(
      effect.components().empty()
          ? kStemFormatStereo
          : effect.components().front().property(kPropertyInputStemFormat, 0)));
  // The session runs at the demo's sample rate, with the first component's input channel count, or
  // stereo when there are no components.
  CPluginSession session(effect, CDemoSignal::kSampleRate, channels);
  QLN_TRY(session.create());
  AAX_IEffectParameters& parameters = session.parameters();
  std::printf("parameters (%d):\n", static_cast<int>(parameters.parameterCount()));
  std::printf("  %-16s %-24s %-12s %s\n", "identifier", "name", "default", "value");
  // Each parameter shows its default and current values as the plug-in writes them, or "-" where
  // it cannot.
  for (std::int32_t i = 0; i < parameters.parameterCount(); ++i) {
    const AAX_IParameter& parameter = *parameters.parameterAt(i);
    std::printf("  %-16s %-24s %-12s %s\n", parameter.identifier(), parameter.name(),
                parameterText(parameter, parameter.defaultNormalizedValue()).c_str(),
                parameterText(parameter, parameter.normalizedValue()).c_str());
  }
  std::vector<std::string> programs;
  QLN_TRY(session.programNames(programs));
  std::printf("programs:\n");
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::printf("  %zu %s\n", i, programs[i].c_str());
  }
  return nullptr;
}

// Flags take no value. Valued options consume the next argument through the value lambda, and
// --set and --automate may repeat and keep their order. Any other argument of two or more
// characters starting with '-' is a usage error, so a lone "-" counts as a file. Exactly two files
// must remain: input, then output.
CErrorPtr CHostCommands::parseRender(const std::vector<std::string>& arguments,
                                     CRenderOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // i is captured by reference, so consuming the value also makes the loop skip it; a valued
    // option with nothing after it is an error.
    const auto value = [&](std::string& into) -> CErrorPtr {
      if (++i == arguments.size()) return QLN_ERROR(kMsgOptionValue, argument);
      into = arguments[i];
      return nullptr;
    };
    std::string text;
    if (argument == "--offline") {
      options.offline = true;
    } else if (argument == "--align") {
      options.align = true;
    } else if (argument == "--program") {
      QLN_TRY(value(text));
      std::int64_t number = 0;
      QLN_TRY(parseNumber(argument, text, 0, std::numeric_limits<std::int32_t>::max(), number));
      options.program = static_cast<std::uint32_t>(number);
    } else if (argument == "--preset") {
      QLN_TRY(value(text));
      options.preset = text;
    } else if (argument == "--block") {
      QLN_TRY(value(text));
      std::int64_t number = 0;
      QLN_TRY(parseNumber(argument, text, 1, kMaxBlock, number));
      options.block = static_cast<std::int32_t>(number);
    } else if (argument == "--set") {
      QLN_TRY(value(text));
      std::pair<std::string, std::string> setting;
      if (!splitSetting(text, setting.first, setting.second)) {
        return QLN_ERROR(kMsgBadSetting, text);
      }
      options.settings.push_back(std::move(setting));
    } else if (argument == "--automate") {
      QLN_TRY(value(text));
      QLN_TRY(parseAutomation(text, options.automations.emplace_back()));
    } else if (argument == "--state-in") {
      QLN_TRY(value(options.stateIn));
    } else if (argument == "--state-out") {
      QLN_TRY(value(options.stateOut));
    } else if (argument.size() > 1 && argument.front() == '-') {
      return QLN_ERROR(kMsgUsage, kUsage);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) return QLN_ERROR(kMsgUsage, kUsage);
  // A program and a preset both set the starting values, so only one may be given.
  if (options.program && options.preset) return QLN_ERROR(kMsgProgramAndPreset);
  options.input = positional[0];
  options.output = positional[1];
  return nullptr;
}

// The time goes after the last '@', so a text may hold one.
CErrorPtr CHostCommands::parseAutomation(const std::string& text, CAutomation& automation) {
  const std::size_t at = text.rfind(kTimeSeparator);
  if (at == std::string::npos ||
      !splitSetting(text.substr(0, at), automation.name, automation.text)) {
    return QLN_ERROR(kMsgBadAutomation, text);
  }
  automation.time = text.substr(at + 1);
  if (!parseSeconds(automation.time, automation.seconds)) {
    return QLN_ERROR(kMsgBadTime, automation.time);
  }
  return nullptr;
}

// A time names the frame nearest to it, so a typed decimal of a second
// lands where the user counts it; the last frame is the latest there is.
CErrorPtr CHostCommands::scheduleAutomations(CPluginSession& session, const CSoundFile& input,
                                             const CRenderOptions& options,
                                             std::vector<CPluginSession::CTimedValue>& changes) {
  const std::size_t frames = input.frames();
  const double length = static_cast<double>(frames) / input.sampleRate;
  for (const CAutomation& automation : options.automations) {
    // The time is rounded to the nearest frame. At 48000 Hz with 48000 frames, "0.5" lands on
    // frame 24000. "0.99999" rounds to 48000, which is past the last frame and an error; for an
    // empty input every time is an error.
    const double frame = std::round(automation.seconds * input.sampleRate);
    if (frame >= static_cast<double>(frames)) {
      return QLN_ERROR(kMsgTimeBeyondInput, automation.time, options.input, length);
    }
    CPluginSession::CTimedValue change;
    change.frame = static_cast<std::size_t>(frame);
    // The session turns the typed text into a value for the named parameter, so a bad name or text
    // fails here, before any audio is rendered.
    QLN_TRY(session.parseText(automation.name, automation.text, change.value));
    changes.push_back(std::move(change));
  }
  // The sort is stable, so changes landing on the same frame keep their command-line order.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const CPluginSession::CTimedValue& a, const CPluginSession::CTimedValue& b) {
                     return a.frame < b.frame;
                   });
  return nullptr;
}

// The state file is read before the input, so a bad state path fails early.
CErrorPtr CHostCommands::render(CPluginModule& module, const std::vector<std::string>& arguments) {
  CRenderOptions options;
  QLN_TRY(parseRender(arguments, options));
  std::vector<std::uint8_t> stateIn;
  if (!options.stateIn.empty()) QLN_TRY(readState(options.stateIn, stateIn));
  CSoundFile input;
  QLN_TRY(input.read(options.input));

  CPluginSession session(module.effect(), input.sampleRate, input.channels, options.block);
  QLN_TRY(session.create());
  // Setup runs as restored state, then program, then preset, then settings, so each later step
  // overrides the earlier ones.
  if (!options.stateIn.empty()) QLN_TRY(session.restoreState(stateIn));
  if (options.program) QLN_TRY(session.applyProgram(*options.program));
  if (options.preset) QLN_TRY(session.applyPreset(*options.preset));
  for (const auto& [name, text] : options.settings) QLN_TRY(session.setText(name, text));
  std::vector<CPluginSession::CTimedValue> changes;
  QLN_TRY(scheduleAutomations(session, input, options, changes));
  std::vector<std::uint8_t> stateOut;
  // The state is saved after setup but before rendering, so it holds the settings and not the
  // values the automations reach.
  if (!options.stateOut.empty()) QLN_TRY(session.saveState(stateOut));
  if (options.offline) QLN_TRY(session.setOffline(true));

  CSoundFile output = input;
  // The output starts as a copy of the input so it keeps the input's format; only its samples are
  // replaced.
  QLN_TRY(process(session, output, options.align, changes));
  if (options.offline) QLN_TRY(session.setOffline(false));
  QLN_TRY(output.write(options.output));
  if (!options.stateOut.empty()) {
    // If the state cannot be written, the output just written is removed. The removal's own error
    // is ignored, so the state-write error is the one reported.
    if (CErrorPtr error = writeBytes(options.stateOut, stateOut)) {
      std::error_code ignored;
      std::filesystem::remove(options.output, ignored);
      return QLN_PASS(error);
    }
  }
  printSummary(session.latency(), input, output, options.output);
  return nullptr;
}

CErrorPtr CHostCommands::demo(CPluginModule& module, const std::vector<std::string>& arguments) {
  // The only argument allowed is the output path; without it, kDemoOutput is used.
  if (arguments.size() > 1) return QLN_ERROR(kMsgUsage, kUsage);
  const std::string path = arguments.empty() ? kDemoOutput : arguments.front();
  CSoundFile input;
  // The file's format is set up first, then its samples are replaced with the two synthesized
  // channels.
  input.makeWav(CDemoSignal::kSampleRate, 2, 0);
  input.samples = CDemoSignal::make();
  CPluginSession session(module.effect(), CDemoSignal::kSampleRate, input.channels);
  QLN_TRY(session.create());
  QLN_TRY(session.applyPreset(kDemoPreset));
  CSoundFile output = input;
  // The demo is always latency-aligned and has no timed changes.
  QLN_TRY(process(session, output, true));
  QLN_TRY(output.write(path));
  std::printf("demo: bass, chords and transients through the \"%s\" program\n", kDemoPreset);
  printSummary(session.latency(), input, output, path);
  return nullptr;
}

CErrorPtr CHostCommands::process(CPluginSession& session, CSoundFile& file, bool align,
                                 const std::vector<CPluginSession::CTimedValue>& changes) {
  const std::size_t frames = file.frames();
  // The progress bar gets the sample rate as well as the frame count, so it is shown only for
  // renders longer than a second.
  CProgressBar bar(frames, file.sampleRate);
  CPluginSession::CChannels rendered;
  QLN_TRY(session.render(
      file.samples, 0, rendered, [&bar](std::size_t done) { bar.update(done); }, changes));
  if (align) {
    // The plug-in delays everything by its latency: render that much more
    // and drop as much from the start.
    const auto latency = static_cast<std::size_t>(std::max(session.latency(), 0));
    const CPluginSession::CChannels silence(rendered.size());
    CPluginSession::CChannels tail;
    // An empty vector per channel, together with the latency count, renders the tail the plug-in
    // still holds.
    QLN_TRY(session.render(silence, latency, tail, {}));
    for (std::size_t channel = 0; channel < rendered.size(); ++channel) {
      auto& samples = rendered[channel];
      samples.insert(samples.end(), tail[channel].begin(), tail[channel].end());
      // After the tail is appended and as many frames are dropped from the front, the length is
      // unchanged. With 1000 frames and a latency of 64, there are 1064 frames, and removing 64
      // leaves 1000 that line up with the input.
      samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(latency));
    }
  }
  file.samples = std::move(rendered);
  return nullptr;
}

void CHostCommands::printSummary(std::int32_t latency, const CSoundFile& in, const CSoundFile& out,
                                 const std::string& path) {
  // Silent input or output prints as -inf dBFS.
  const CLevels before = levels(in.samples);
  const CLevels after = levels(out.samples);
  std::printf("latency:       %d samples\n", static_cast<int>(latency));
  std::printf("input:         peak %7.2f dBFS, RMS %7.2f dBFS\n", before.peakDb, before.rmsDb);
  std::printf("output:        peak %7.2f dBFS, RMS %7.2f dBFS\n", after.peakDb, after.rmsDb);
  std::printf("wrote:         %s (%d channels, %d Hz, %zu frames)\n", path.c_str(), out.channels,
              out.sampleRate, out.frames());
}

// A missing or unreadable path gives a read-failed error. Anything other than a regular file, such
// as a directory, gives not-a-file.
CErrorPtr CHostCommands::readState(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  if (failure) return QLN_ERROR(kMsgReadFailed, path);
  if (!std::filesystem::is_regular_file(status)) return QLN_ERROR(kMsgNotAFile, path);
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return QLN_ERROR(kMsgReadFailed, path);
  // Read in pieces up to one byte past the bound, so a file that grew since
  // its type was checked is caught too, and no more is held than it has.
  constexpr std::size_t kPiece = 64 * 1024;
  bytes.clear();
  // The loop ends at end of file or once the buffer passes the bound. A file of exactly
  // kMaxStateBytes is accepted, because the next read finds the end. One byte more gives the
  // too-large error, and at most kMaxStateBytes plus one piece is ever held.
  while (stream && bytes.size() <= kMaxStateBytes) {
    const std::size_t held = bytes.size();
    bytes.resize(held + kPiece);
    stream.read(reinterpret_cast<char*>(bytes.data() + held), static_cast<std::streamsize>(kPiece));
    bytes.resize(held + static_cast<std::size_t>(stream.gcount()));
  }
  // Reaching end of file sets failbit, not badbit, so only a real read error lands here.
  if (stream.bad()) return QLN_ERROR(kMsgReadFailed, path);
  if (bytes.size() > kMaxStateBytes) {
    return QLN_ERROR(kMsgTooLarge, path, static_cast<unsigned long long>(kMaxStateBytes));
  }
  return nullptr;
}

CErrorPtr CHostCommands::writeBytes(const std::string& path,
                                    const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path target(path);
  // Bytes go to a temporary file first, so the target is replaced only once every byte has been
  // written.
  const std::filesystem::path temporary = CSoundFile::temporaryPath(target);
  std::error_code ignored;
  {
    std::ofstream stream(temporary, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    // Closing before the check also counts a failed final flush as a write failure.
    stream.close();
    if (!stream) {
      std::filesystem::remove(temporary, ignored);
      return QLN_ERROR(kMsgWriteFailed, path);
    }
  }
  std::error_code failure;
  // rename replaces an existing target. On failure, the temporary file is removed so nothing is
  // left beside the target.
  std::filesystem::rename(temporary, target, failure);
  if (failure) {
    std::filesystem::remove(temporary, ignored);
    return QLN_ERROR(kMsgWriteFailed, path);
  }
  return nullptr;
}

}  // namespace qln
