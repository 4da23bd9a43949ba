/*
 * Points the file manager's home at a fresh temporary folder for one test, saving any earlier
 * override to restore on destruction, and resets the standard user defaults each time the home
 * changes so they follow it.
 */
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"

namespace test_support {

namespace {

std::string makeTemporaryFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + pattern);
  return pattern;
}

}  // namespace

TemporaryHome::TemporaryHome() {
  path_ = makeTemporaryFolder("veltaro-home");
  auto& files = platform::FileManager::defaultManager();
  previousHome_ = files.homeDirectoryOverride();
  files.setHomeDirectory(path_);
  platform::UserDefaults::resetStandard();
}

TemporaryHome::~TemporaryHome() {
  auto& files = platform::FileManager::defaultManager();
  if (previousHome_) {
    files.setHomeDirectory(*previousHome_);
  } else {
    files.resetHomeDirectory();
  }
  platform::UserDefaults::resetStandard();
  std::error_code ignored;
  // Errors are ignored; the outside folder, made only on first request, is removed too.
  std::filesystem::remove_all(path_, ignored);
  if (!outsideFolder_.empty()) std::filesystem::remove_all(outsideFolder_, ignored);
}

const std::string& TemporaryHome::outsideFolder() {
  if (outsideFolder_.empty()) outsideFolder_ = makeTemporaryFolder("veltaro-outside");
  return outsideFolder_;
}

void TemporaryHome::relaunch() { platform::UserDefaults::resetStandard(); }

}  // namespace test_support
