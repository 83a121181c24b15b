// The `duskhollow` command: its record, our own argument parser with the help screen and usage
// errors, the run-mode letters, and the hand-over `mainArguments` to the run.
// Main thread only, before any other thread exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace duskhollow {

// The run's values as the command line gave them. The debug flag comes before the auto-exec flag.
struct MainArguments {
  std::string samplePath;
  std::int64_t timeout = 0;
  bool staticAnalysEnable = false;
  bool aulCollectionEnable = false;
  bool networkCaptureEnable = false;
  bool esfCollectionEnable = false;
  bool debugOutput = false;
  bool autoExecSample = false;
};

// Empty until run() fills it, once; only read afterwards.
extern std::optional<MainArguments> mainArguments;

// The root command record. The four collector switches are never parsed: run() sets them from
// the run-mode letters.
struct duskhollow {
  std::string samplePath;
  std::int64_t timeout = 60;
  std::string runmode = "sane";
  bool staticAnalysEnable = false;
  bool aulCollectionEnable = false;
  bool networkCaptureEnable = false;
  bool esfCollectionEnable = false;
  bool autoExecSample = false;
  bool debugOutput = false;

  // Sets the switches from the run-mode letters, then fills mainArguments.
  void run();
  // Walks the text by user-perceived characters (extended grapheme clusters); a character that
  // is no run-mode letter prints a warning line. Switches are only ever set.
  void parseRunMode(const std::string& runmode);
};

// How parsing ends when it yields no record.
struct ParseExit {
  enum class Kind { help, usageError, failure };
  Kind kind = Kind::help;
  std::string message;          // without the "Error: " label
  std::string argumentHelp;     // "<synopsis>  <help text>" when the error is about one argument
  bool withHelpScreen = false;  // no arguments at all: the help screen follows the error
};

// Parses the process's arguments (without the program name). Long options take their value
// attached with "=" or from the next element; short flags may be grouped ("-ad"), and the last
// letter of a group may be an option that takes the next element. An element that starts with
// "-" (other than "-" alone or a negative integer) is never taken as a value. "--" ends the
// options. A repeated option keeps its last value. "-h" or "--help" before "--" asks for help,
// whatever else is on the line; otherwise the first error from left to right is reported, then
// a missing sample path, then extra positional elements.
std::variant<duskhollow, ParseExit> parseCommandLine(const std::vector<std::string>& arguments);

// The help screen at the given width, ending with its empty line.
std::string helpScreen(int width);

// The width of the help screen: COLUMNS when it is a positive integer, else the terminal on
// standard output, else 80.
int helpScreenWidth();

struct ExitReport {
  int status = 0;
  std::string standardOutput;
  std::string standardError;
};

// What the exit routine prints and the status it ends with: help 0, usage error 64, failure 1.
ExitReport exitReport(const ParseExit& exit, int width);

// The exit routine: prints the report and ends the process with its status.
[[noreturn]] void exitWith(const ParseExit& exit);

}  // namespace duskhollow
