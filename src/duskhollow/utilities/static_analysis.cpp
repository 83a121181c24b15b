#include "duskhollow/utilities/static_analysis.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "duskhollow/log_paths.hpp"
#include "duskhollow/output.hpp"
#include "duskhollow/utilities/generic_utilities.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "duskhollow/utilities/result_files.hpp"
#include "platform/process.hpp"
#include "platform/tool_paths.hpp"
#include "tidewatch/text.hpp"

namespace duskhollow {

namespace {

// which prints a path to run: one that is not UTF-8 counts as none, since a repaired one would
// name another file.
std::string decodedOrEmpty(std::string bytes) {
  if (!isValidUTF8(bytes)) return {};
  return bytes;
}

// The file type in file's "path: type" output: the text after the path as the tool was given it
// and its colon, which leaves colons inside the path alone, up to any further colon (a universal
// binary lists its architectures after one). When the output does not begin with the path (file
// escapes bytes it cannot print), the type begins after the first colon. Nothing without a colon.
std::optional<std::string> fileTypeIn(const std::string& output, const std::string& path) {
  const std::string echoed = tidewatch::decodeUTF8Lossy(path) + ":";
  std::size_t start = echoed.size();
  if (!output.starts_with(echoed)) {
    start = output.find(':');
    if (start == std::string::npos) return std::nullopt;
    ++start;
  }
  const std::size_t end = output.find(':', start);
  return trimmingWhitespaceAndNewlines(std::string_view(output).substr(start, end - start));
}

// Every piece between separators, empty ones included ("a::b" gives three).
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces = splitKeepingEmpty(text, separator);
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  return pieces;
}

void record(const std::string& key, const std::string& value, const std::string& outputPath) {
  appendToJSONFile({{key, value}}, outputPath);
}

}  // namespace

std::string toolArgs::description() const {
  switch (value_) {
    case file:
      return "file";
    case md5:
      return "md5";
    case sha256:
      return "sha256";
    case stat:
      return "stat";
    case codesign:
      return "codesign";
    case otool_shared_libs:
      return "otool_shared_libs";
    case codesign_entitlements:
      return "codesign_entitlements";
    case nm_apis:
      return "nm_apis";
  }
  return {};
}

std::vector<std::string> toolArgs::returnArgs() const {
  switch (value_) {
    case sha256:
      return {"-a", "256"};
    case codesign:
      return {"-dvvv"};
    case otool_shared_libs:
      return {"-L"};
    case codesign_entitlements:
      return {"-d", "--entitlements", "-"};
    case nm_apis:
      return {"-u"};
    case file:
    case md5:
    case stat:
      return {};
  }
  return {};
}

std::chrono::duration<double> toolTimeLimitFor(std::int64_t timeout) {
  return std::max<std::chrono::duration<double>>(kShortestToolTimeLimit,
                                                 std::chrono::duration<double>(timeout));
}

StaticResults::StaticResults(std::vector<std::string> samplePaths, std::string outputPath,
                             std::chrono::duration<double> toolTimeLimit, std::stop_token stop)
    : samplePaths(std::move(samplePaths)),
      outputPath(std::move(outputPath)),
      toolCommands{{toolArgs::md5, "md5"},
                   {toolArgs::sha256, "shasum"},
                   {toolArgs::stat, "stat"},
                   {toolArgs::codesign, "codesign"},
                   {toolArgs::otool_shared_libs, "otool"},
                   {toolArgs::codesign_entitlements, "codesign"},
                   {toolArgs::nm_apis, "nm"}},
      bundleTools{"md5", "shasum", "otool", "nm"},
      toolTimeLimit(toolTimeLimit),
      stop(std::move(stop)) {}

std::string StaticResults::setPath(const std::string& command) {
  auto result =
      platform::runTool(platform::toolPath(platform::Tool::which), {command}, toolTimeLimit, stop);
  if (!result) {
    printLine("An error occurred: " + result.error().message());
    return {};
  }
  // which's complaints are not ours to read; pass them on to the operator as they came.
  const std::string& complaints = result.value().standardError;
  if (!complaints.empty()) std::fwrite(complaints.data(), 1, complaints.size(), stderr);
  return trimmingWhitespaceAndNewlines(decodedOrEmpty(std::move(result.value().standardOutput)));
}

void StaticResults::runTool(toolArgs tool, const std::string& path,
                            const std::vector<std::string>& sampleNew) {
  const std::vector<std::string>& paths = sampleNew.empty() ? samplePaths : sampleNew;
  std::vector<std::string> arguments = tool.returnArgs();
  for (const std::string& samplePath : paths) arguments.push_back(notAnOption(samplePath));

  auto result = platform::runTool(path, arguments, toolTimeLimit, stop);
  if (!result) {
    printLine("An error occurred: " + result.error().message());
    return;
  }
  // The tools echo the sample path, which need not be UTF-8; the rest of their output still counts.
  const std::string output = tidewatch::decodeUTF8Lossy(result.value().standardOutput);
  const std::string errorOutput = tidewatch::decodeUTF8Lossy(result.value().standardError);
  const std::string key = tool.description();

  if (!output.empty() && tool == toolArgs::file) {
    std::optional<std::string> type =
        fileTypeIn(output, paths.empty() ? std::string() : notAnOption(paths.front()));
    if (!type) {
      // No "path: type" form, so no file type; keep what file said all the same.
      record(key, output, outputPath);
      return;
    }
    fileType = std::move(*type);
    record(key, fileType, outputPath);
    return;
  }
  if (!output.empty()) {
    record(key, output, outputPath);
  } else if (!errorOutput.empty()) {
    record(key, errorOutput, outputPath);
  } else {
    return;
  }

  switch (tool) {
    case toolArgs::stat: {
      // The default stat line holds the size in bytes as its eighth blank-separated word.
      std::vector<std::string> words = splitKeepingEmpty(output, ' ');
      if (words.size() >= 8) {
        fileSize = words[7];
        record("size", fileSize, outputPath);
      }
      break;
    }
    case toolArgs::codesign:
      // codesign -dvvv writes its report to standard error.
      signingIdentifier = matchRegex(R"(Identifier=([\w.]+))", errorOutput).value_or("");
      cdHash = matchRegex("CDHash=([a-fA-F0-9]+)", errorOutput).value_or("");
      break;
    default:
      break;
  }
}

void StaticResults::performStaticAnalysis() {
  if (stop.stop_requested()) return;
  // file runs even when which finds nothing, so that its launch failure is reported.
  const std::string filePath = setPath("file");
  if (stop.stop_requested()) return;
  runTool(toolArgs::file, filePath, {});

  for (const auto& [tool, command] : toolCommands) {
    if (stop.stop_requested()) return;
    const std::string path = setPath(command);
    if (stop.stop_requested()) return;
    if (path.empty()) continue;

    const bool isBundle =
        fileType == "directory" &&
        std::find(bundleTools.begin(), bundleTools.end(), command) != bundleTools.end();
    if (!isBundle) {
      runTool(tool, path, {});
      continue;
    }
    // An application bundle: these tools look at its main executable, named after the bundle
    // up to its first dot (My.Tool.app runs Contents/MacOS/My).
    if (samplePaths.empty()) continue;
    const std::string bundleName = lastPathComponent(samplePaths.front());
    if (bundleName == "/") continue;  // the root names no bundle
    std::vector<std::string> names = splitDroppingEmpty(bundleName, '.');
    if (names.empty()) continue;
    runTool(tool, path, {samplePaths.front() + "/Contents/MacOS/" + names.front()});
  }
}

std::pair<std::string, std::string> staticAnalysis(const std::string& samplePath,
                                                   std::int64_t timeout, std::stop_token stop) {
  StaticResults results({samplePath}, logPath("sa"), toolTimeLimitFor(timeout), std::move(stop));
  results.performStaticAnalysis();
  return {results.signingIdentifier, results.cdHash};
}

}  // namespace duskhollow
