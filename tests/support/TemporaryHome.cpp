#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"

namespace test_support {

TemporaryHome::TemporaryHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary home in " + pattern);
  path_ = pattern;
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
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryHome::relaunch() { platform::UserDefaults::resetStandard(); }

}  // namespace test_support
