/*
 * Reads and writes one JSON value at a path through the default FileManager, and moves an unusable
 * file to a fresh name beside it, so that the next read finds no file and starts empty.
 */
#include "platform/Foundation/JSONFile.h"

#include <filesystem>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"

namespace platform {

std::optional<Value> JSONFile::read() const {
  auto& files = FileManager::defaultManager();
  // A missing file is no failure: nothing is logged or renamed.
  if (!files.fileExists(path_)) return std::nullopt;
  auto contents = files.contents(path_);
  if (!contents) {
    setAside("it cannot be read");
    return std::nullopt;
  }
  auto value = JSONSerialization::jsonObject(*contents);
  if (!value) setAside("it is not JSON");
  return value;
}

ErrorPtr JSONFile::write(const Value& value, int permissions) const {
  ErrorPtr error;
  auto data = JSONSerialization::data(value, &error);
  if (data) {
    auto& files = FileManager::defaultManager();
    files.createDirectory(std::filesystem::path(path_).parent_path(), true);  // a failure shows in the write
    error = files.write(path_, *data, true, permissions);
  }
  // A value that fails JSON validation is logged the same way, and then no file is touched.
  if (error) NSLog(owner_ + ": cannot write " + path_ + ": " + error->description());
  return error;
}

void JSONFile::setAside(const std::string& why) const {
  auto& files = FileManager::defaultManager();
  std::string base = path_ + ".corrupt-" + std::to_string(static_cast<int64_t>(Date::now().timeIntervalSince1970()));
  std::string aside = base;
  // When two files are set aside in the same second, the second gets "-1" appended, the third
  // "-2", and so on until a name is free.
  for (int attempt = 1; files.fileExists(aside); ++attempt) aside = base + "-" + std::to_string(attempt);
  // When the move fails the file stays where it is, so every later read() logs it again.
  if (auto error = files.moveItem(path_, aside)) {
    NSLog(owner_ + ": " + path_ + " is unusable because " + why + " and could not be moved aside (" +
          error->description() + "); starting empty");
  } else {
    NSLog(owner_ + ": " + path_ + " is unusable because " + why + "; moved aside to " + aside + "; starting empty");
  }
}

}  // namespace platform
