// A fresh folder in the temp folder for one benchmark's result file and inputs, removed with what
// it holds when the object goes (the result file closed first, since the store keeps it open).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "duskhollow/utilities/result_files.hpp"

namespace dh_bench {

class BenchFolder {
 public:
  explicit BenchFolder(std::string resultName) : resultName_(std::move(resultName)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dh-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchFolder() {
    if (path_.empty()) return;
    duskhollow::closeResultFiles({resultFile()});
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string resultFile() const { return file(resultName_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string resultName_;
  std::string path_;
};

}  // namespace dh_bench
