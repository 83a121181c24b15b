/*
 * Parses the duskhollow command line into either a duskhollow record or a ParseExit, builds the
 * help screen and error reports, and expands the run-mode text into the enabled collectors. One
 * table, kDeclared, drives the parser, the usage synopsis and the help screen alike. Parser first
 * scans every element for a help request, then walks the elements, sharing its index next_ with
 * apply so that an option can take the following element as its value. exitReport maps a ParseExit
 * to text and a status (0 help, 1 failure, 64 usage error), and exitWith prints that and exits.
 * run expands runmode and fills the global mainArguments.
 */
#include "duskhollow/command_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "duskhollow/output.hpp"

namespace duskhollow {

// Empty until duskhollow::run copies a parsed record into it.
std::optional<MainArguments> mainArguments;

namespace {

constexpr std::string_view kCommandName = "duskhollow";
constexpr std::string_view kSamplePathSynopsis = "<sample-path>";
constexpr std::string_view kSamplePathHelp = "Path to sample";
// Where every help text starts on the help screen, counting from 0.
constexpr std::size_t kHelpColumn = 26;

enum class Key { timeout, runmode, autoExecSample, debugOutput, help };

// What the command declares to the parser, in the order of the record; the built-in help last.
struct Declared {
  Key key;
  char shortName;
  std::string_view longName;
  std::string_view valueName;  // empty for a flag
  std::string_view help;
  bool hasDefault;  // an option shows its default after the help text
};

// Order matters: the usage synopsis, the help screen and the tie-break of closeLongName all follow
// it. Short names must stay distinct, because findShort returns the first match and isShortGroup
// accepts any letter listed here.
constexpr Declared kDeclared[] = {
    {Key::timeout, 't', "timeout", "timeout", "Timeout in seconds.", true},
    {Key::runmode, 'r', "runmode", "runmode",
     "Run mode options (e.g., 's - static', 'a - aul collection', 'n - network logs', 'e - esf "
     "events', 'sane - all').",
     true},
    {Key::autoExecSample, 'a', "auto-exec-sample", "",
     "Enable automatic execution. (default: false)", false},
    {Key::debugOutput, 'd', "debug-output", "", "Enable debug output. (default: false)", false},
    {Key::help, 'h', "help", "", "Show help information.", false},
};

bool takesValue(const Declared& declared) { return !declared.valueName.empty(); }

// Reads from a default-constructed duskhollow, so the help screen shows whatever the record starts
// with. Only timeout and runmode have a default; every other key gives an empty string.
std::string defaultText(const Declared& declared) {
  const duskhollow defaults;
  switch (declared.key) {
    case Key::timeout:
      return std::to_string(defaults.timeout);
    case Key::runmode:
      return defaults.runmode;
    default:
      return {};
  }
}

// Gives "duskhollow <sample-path> [--timeout <timeout>] [--runmode <runmode>] [--auto-exec-sample]
// [--debug-output]", leaving help out.
std::string usageSynopsis() {
  std::string text(kCommandName);
  text += ' ';
  text += kSamplePathSynopsis;
  for (const Declared& declared : kDeclared) {
    if (declared.key == Key::help) continue;
    text += " [--";
    text += declared.longName;
    if (takesValue(declared)) {
      text += " <";
      text += declared.valueName;
      text += '>';
    }
    text += ']';
  }
  return text;
}

// Linear search; nullptr when no declared long name matches, including for an empty name.
const Declared* findLong(std::string_view name) {
  for (const Declared& declared : kDeclared)
    if (declared.longName == name) return &declared;
  return nullptr;
}

const Declared* findShort(char name) {
  for (const Declared& declared : kDeclared)
    if (declared.shortName == name) return &declared;
  return nullptr;
}

// from_chars rejects a leading '+', so it is stripped here, and "+-5" is refused so that it cannot
// pass as -5. "12abc" fails the end check, and an out-of-range number fails on its error. On any
// failure, value keeps its old contents.
bool readInteger(std::string_view text, std::int64_t& value) {
  // Like a signed 64-bit integer's own reading of text: an optional sign, then digits only.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// "-12" is true; "-" and "-1.5" are false.
bool isNegativeInteger(std::string_view text) {
  return text.size() > 1 && text.front() == '-' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An element that names options. "-" alone and negative numbers are values.
bool looksLikeOption(std::string_view element) {
  // Keeps "--timeout -5" treating -5 as a value that then reaches readInteger, rather than as an
  // unknown option.
  return element.size() > 1 && element.front() == '-' && !isNegativeInteger(element);
}

// A group of declared short names, as in "-ad".
bool isShortGroup(std::string_view element) {
  // "-ad" and "-t" pass. "--ad" fails, as does "-ax" because x is not declared.
  if (element.size() < 2 || element[0] != '-' || element[1] == '-') return false;
  return std::all_of(element.begin() + 1, element.end(),
                     [](char c) { return findShort(c) != nullptr; });
}

// Levenshtein distance kept in one row: before row[j] is overwritten, diagonal holds the previous
// row's value at j-1. For example, "timout" against "timeout" gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The "Did you mean" rule: the declared long name (help included) with the smallest edit
// distance to the typed name without its leading dashes, if that distance is at most 2; on a tie
// the one declared first.
const Declared* closeLongName(std::string_view typed) {
  while (!typed.empty() && typed.front() == '-') typed.remove_prefix(1);
  // For example, "--timout" becomes "timout", at distance 1 from "timeout", so it is suggested;
  // "--xyz" is at least 3 from every name and gets no suggestion.
  const Declared* best = nullptr;
  std::size_t bestDistance = 3;
  for (const Declared& declared : kDeclared) {
    const std::size_t distance = editDistance(typed, declared.longName);
    if (distance < bestDistance) {
      best = &declared;
      bestDistance = distance;
    }
  }
  return best;
}

ParseExit usageError(std::string message, std::string argumentHelp = {}) {
  return ParseExit{ParseExit::Kind::usageError, std::move(message), std::move(argumentHelp), false};
}

// Gives, for example, "Unknown option '--timout'. Did you mean '--timeout'?"; with no close name,
// the message just closes the quote.
ParseExit unknownOption(std::string_view typed) {
  std::string message = "Unknown option '" + std::string(typed);
  if (const Declared* close = closeLongName(typed)) {
    message += "'. Did you mean '--" + std::string(close->longName) + "'?";
  } else {
    message += "'";
  }
  return usageError(std::move(message));
}

// The option's synopsis in messages uses its short name.
std::string messageSynopsis(const Declared& declared) {
  // Always uses the short form, e.g. "-t <timeout>", even when the user typed --timeout. It is
  // only called for options that take a value.
  return std::string{'-', declared.shortName} + " <" + std::string(declared.valueName) + ">";
}

// The help line names the option as the user wrote it.
std::string argumentHelp(const Declared& declared, std::string_view typedName) {
  // For example, "--timeout <timeout>  Timeout in seconds."
  return std::string(typedName) + " <" + std::string(declared.valueName) + ">  " +
         std::string(declared.help);
}

// Single use: next_ and record_ carry over between calls. arguments_ is a reference, so the vector
// must outlive the parser, as it does in parseCommandLine.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  std::variant<duskhollow, ParseExit> parse() {
    // Help wins over every other error, including a missing sample path. It is found anywhere
    // before a "--", even where the element would be an option's value, and inside a group such as
    // "-ah".
    for (const std::string& element : arguments_) {
      if (element == "--") break;
      if (element == "-h" || element == "--help" ||
          (isShortGroup(element) && element.find('h') != std::string::npos)) {
        return ParseExit{ParseExit::Kind::help, {}, {}, false};
      }
    }
    if (arguments_.empty()) {
      return ParseExit{ParseExit::Kind::usageError,
                       "Missing expected argument '" + std::string(kSamplePathSynopsis) + "'",
                       {},
                       true};
    }

    std::vector<std::string> positionals;
    bool optionsEnded = false;
    // next_ advances here, and also inside apply when an option takes the following element as its
    // value.
    while (next_ < arguments_.size()) {
      const std::string& element = arguments_[next_++];
      // After "--", every element is positional, even another "--". Before it, "-" and negative
      // numbers are positional too.
      if (optionsEnded || !looksLikeOption(element)) {
        positionals.push_back(element);
      } else if (element == "--") {
        optionsEnded = true;
      } else if (auto failure = parseOption(element)) {
        return *failure;
      }
    }

    if (positionals.empty()) {
      return usageError("Missing expected argument '" + std::string(kSamplePathSynopsis) + "'",
                        std::string(kSamplePathSynopsis) + "  " + std::string(kSamplePathHelp));
    }
    record_.samplePath = positionals.front();
    // One extra gives "Unexpected argument 'x'"; two or more give, for example, "2 unexpected
    // arguments: 'x', 'y'".
    if (positionals.size() == 2) return usageError("Unexpected argument '" + positionals[1] + "'");
    if (positionals.size() > 2) {
      std::string message = std::to_string(positionals.size() - 1) + " unexpected arguments: '";
      for (std::size_t i = 1; i < positionals.size(); ++i) {
        if (i > 1) message += "', '";
        message += positionals[i];
      }
      return usageError(message + "'");
    }
    return record_;
  }

 private:
  // Splits at the first '=': "--timeout=30" gives the name "--timeout" with "30" attached, and
  // "-t=30" works the same way. "--timeout=" attaches an empty value, which readInteger then
  // refuses.
  std::optional<ParseExit> parseOption(std::string_view element) {
    const std::size_t equals = element.find('=');
    const std::string_view name = element.substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string_view::npos) attached = std::string(element.substr(equals + 1));

    if (name.starts_with("--")) {
      const Declared* declared = findLong(name.substr(2));
      if (declared == nullptr) return unknownOption(name);
      return apply(*declared, name, attached);
    }
    if (name.size() == 2) {
      const Declared* declared = findShort(name[1]);
      if (declared == nullptr) return unknownOption(name);
      return apply(*declared, name, attached);
    }
    if (attached || !isShortGroup(name)) return unknownOption(name);
    // Letters apply left to right. "-at 5" sets auto-exec and reads 5 as the timeout, while "-ta
    // 5" fails with "Missing value for '-t <timeout>'". isShortGroup has already ensured that
    // findShort finds every letter.
    for (std::size_t i = 1; i < name.size(); ++i) {
      const Declared& declared = *findShort(name[i]);
      const std::string shortName{'-', name[i]};
      // Only the group's last letter can take the next element as its value.
      if (takesValue(declared) && i + 1 < name.size()) {
        return usageError("Missing value for '" + messageSynopsis(declared) + "'",
                          argumentHelp(declared, shortName));
      }
      if (auto failure = apply(declared, shortName, std::nullopt)) return failure;
    }
    return std::nullopt;
  }

  std::optional<ParseExit> apply(const Declared& declared, std::string_view typedName,
                                 const std::optional<std::string>& attached) {
    // Help also lands here and sets nothing, since parse has already answered a bare -h or --help.
    // "--help=x" is not caught by that scan and is refused here for its value.
    if (!takesValue(declared)) {
      if (attached) {
        return usageError("The option '" + std::string(typedName) +
                          "' does not take any value, but '" + *attached + "' was specified.");
      }
      if (declared.key == Key::autoExecSample) record_.autoExecSample = true;
      if (declared.key == Key::debugOutput) record_.debugOutput = true;
      return std::nullopt;
    }

    std::string value;
    if (attached) {
      value = *attached;
    } else if (next_ < arguments_.size() && !looksLikeOption(arguments_[next_])) {
      value = arguments_[next_++];
    } else {
      return usageError("Missing value for '" + messageSynopsis(declared) + "'",
                        argumentHelp(declared, typedName));
    }

    // Timeout is the only other option that takes a value. A repeated option overrides the earlier
    // one, and a value that does not read leaves the timeout unchanged.
    if (declared.key == Key::runmode) {
      record_.runmode = value;
    } else if (!readInteger(value, record_.timeout)) {
      return usageError(
          "The value '" + value + "' is invalid for '" + messageSynopsis(declared) + "'",
          argumentHelp(declared, typedName));
    }
    return std::nullopt;
  }

  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  duskhollow record_;
};

// Words fill each line up to the width (the whole line, indent included); a word longer than the
// room stands on a line of its own.
std::string wrapped(std::string_view text, std::size_t width) {
  // At width 80 there are 54 columns of help per line. At a width of 26 or less the room is 0, so
  // each word after the first starts a new line. Runs of spaces give empty words, which are
  // skipped.
  const std::size_t room = width > kHelpColumn ? width - kHelpColumn : 0;
  std::string result;
  std::size_t lineLength = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (lineLength == 0) {
      lineLength = word.size();
    } else if (lineLength + 1 + word.size() <= room) {
      result += ' ';
      lineLength += 1 + word.size();
    } else {
      result += '\n';
      result.append(kHelpColumn, ' ');
      lineLength = word.size();
    }
    result += word;
  }
  return result;
}

// The help text starts at column 26. A label whose row would reach that column is left alone on
// its line, and the help text starts at column 26 on the next line.
std::string helpRow(std::string_view label, std::string_view help, std::size_t width) {
  std::string row = "  " + std::string(label);
  if (row.size() < kHelpColumn) {
    row.append(kHelpColumn - row.size(), ' ');
  } else {
    row += '\n';
    row.append(kHelpColumn, ' ');
  }
  return row + wrapped(help, width) + "\n";
}

// Cuts the text into user-perceived characters. Ill-formed UTF-8 becomes U+FFFD, one for each
// maximal ill-formed subsequence.
std::vector<std::string> graphemeClusters(const std::string& text) {
  std::vector<std::string> clusters;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  for (utf8proc_ssize_t at = 0; at < size;) {
    utf8proc_int32_t codePoint = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &codePoint);
    // The replacement covers the longest prefix of a valid sequence. For example, E2 82 41 gives
    // one U+FFFD for E2 82 and then "A", and a lone byte between 0x80 and 0xC1 gives one U+FFFD
    // for itself.
    if (length <= 0) {
      codePoint = 0xFFFD;
      length = 1;
      const unsigned lead = bytes[at];
      const int expected = lead >= 0xF0 && lead <= 0xF4 ? 4
                           : lead >= 0xE0               ? 3
                           : lead >= 0xC2               ? 2
                                                        : 1;
      // The second byte's valid range depends on the lead; later bytes are plain continuations.
      const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
      while (length < expected && at + length < size) {
        const unsigned byte = bytes[at + length];
        const bool fits = length == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        if (!fits) break;
        ++length;
      }
    }
    // previous is -1 only at the start, which opens the first cluster. state carries across calls,
    // so "e" followed by a combining U+0301 stays one cluster and draws a single warning in
    // parseRunMode.
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codePoint, &state)) {
      clusters.emplace_back();
    }
    // Re-encoding the code point means an ill-formed run comes out as the three bytes of U+FFFD.
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t encodedLength = utf8proc_encode_char(codePoint, encoded);
    clusters.back().append(reinterpret_cast<const char*>(encoded),
                           static_cast<std::size_t>(encodedLength));
    previous = codePoint;
    at += length;
  }
  return clusters;
}

}  // namespace

// parseRunMode must run first, because it sets the four enable flags that are copied into
// mainArguments here.
void duskhollow::run() {
  parseRunMode(runmode);
  mainArguments = MainArguments{samplePath,           timeout,
                                staticAnalysEnable,   aulCollectionEnable,
                                networkCaptureEnable, esfCollectionEnable,
                                debugOutput,          autoExecSample};
}

// "sane" enables s, a, n and e. Repeats do no harm, an unsupported character warns and parsing
// goes on, flags are only ever set to true, and an empty runmode enables nothing.
void duskhollow::parseRunMode(const std::string& text) {
  for (const std::string& character : graphemeClusters(text)) {
    if (character == "s") {
      staticAnalysEnable = true;
    } else if (character == "a") {
      aulCollectionEnable = true;
    } else if (character == "n") {
      networkCaptureEnable = true;
    } else if (character == "e") {
      esfCollectionEnable = true;
    } else {
      printLine("Warning: Unsupported run mode option '" + character + "'");
    }
  }
}

std::variant<duskhollow, ParseExit> parseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).parse();
}

// A negative width is treated as 0. The default is appended only for options with hasDefault; the
// flags carry their "(default: false)" in their own help text.
std::string helpScreen(int width) {
  const auto columns = static_cast<std::size_t>(std::max(width, 0));
  std::string text = "USAGE: " + usageSynopsis() + "\n\nARGUMENTS:\n";
  text += helpRow(kSamplePathSynopsis, kSamplePathHelp, columns);
  text += "\nOPTIONS:\n";
  for (const Declared& declared : kDeclared) {
    std::string label{'-', declared.shortName};
    label += ", --";
    label += declared.longName;
    if (takesValue(declared)) label += " <" + std::string(declared.valueName) + ">";
    std::string help(declared.help);
    if (declared.hasDefault) help += " (default: " + defaultText(declared) + ")";
    text += helpRow(label, help, columns);
  }
  return text + "\n";
}

// COLUMNS wins when it reads as an integer from 1 to 100000. Otherwise the width of the terminal
// on stdout is used, or 80 when that ioctl fails or reports 0 columns.
int helpScreenWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    std::int64_t value = 0;
    if (readInteger(columns, value) && value > 0 && value <= 100000) return static_cast<int>(value);
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Help goes to standard output with status 0. A failure gives a bare error on standard error with
// status 1. A usage error gives status 64, followed by the whole help screen when withHelpScreen
// is set, or else by the optional Help line, the synopsis and a pointer to --help.
ExitReport exitReport(const ParseExit& exit, int width) {
  switch (exit.kind) {
    case ParseExit::Kind::help:
      return {0, helpScreen(width), {}};
    case ParseExit::Kind::failure:
      return {1, {}, "Error: " + exit.message + "\n"};
    case ParseExit::Kind::usageError:
      break;
  }
  std::string text = "Error: " + exit.message + "\n";
  if (exit.withHelpScreen) return {64, {}, text + "\n" + helpScreen(width)};
  if (!exit.argumentHelp.empty()) text += "Help:  " + exit.argumentHelp + "\n";
  text += "Usage: " + usageSynopsis() + "\n";
  text += "  See '" + std::string(kCommandName) + " --help' for more information.\n";
  return {64, {}, text};
}

// Never returns: both streams are written and flushed, then the process exits with the report's
// status.
void exitWith(const ParseExit& exit) {
  const ExitReport report = exitReport(exit, helpScreenWidth());
  std::fwrite(report.standardOutput.data(), 1, report.standardOutput.size(), stdout);
  std::fwrite(report.standardError.data(), 1, report.standardError.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(report.status);
}

}  // namespace duskhollow
