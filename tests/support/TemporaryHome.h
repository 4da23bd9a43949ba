#pragma once

#include <optional>
#include <string>

namespace test_support {

// A fresh, empty home directory for the application while it lives, with fresh standard defaults;
// afterwards the previous home is back and the directory is gone.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::string& path() const { return path_; }
  // A folder outside the home, made on first use and gone with the home: where a symbolic link from
  // the home can point, as a folder moved to another disk or shared with another home would be.
  const std::string& outsideFolder();
  // Drops the standard defaults, so the next use reads them from disk as a new process would.
  void relaunch();

 private:
  std::string path_;
  std::string outsideFolder_;
  std::optional<std::string> previousHome_;
};

}  // namespace test_support
