#include "platform/Foundation/UserDefaults.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <strings.h>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/PropertyListSerialization.h"

namespace platform {
namespace {

constexpr int kPlistPermissions = 0600;

struct StandardInstance {
  std::mutex mutex;  // guards defaults; never held while an instance is made (that reads and logs)
  std::shared_ptr<UserDefaults> defaults;
};

StandardInstance& standardInstance() {
  static StandardInstance instance;
  return instance;
}

std::string standardPath() {
  return FileManager::defaultManager().libraryDirectory().path() + "/Preferences/app.plist";
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  auto& standard = standardInstance();
  {
    std::lock_guard lock(standard.mutex);
    if (standard.defaults) return standard.defaults;
  }
  auto made = std::make_shared<UserDefaults>(standardPath());
  std::lock_guard lock(standard.mutex);
  if (!standard.defaults) standard.defaults = std::move(made);
  return standard.defaults;
}

void UserDefaults::resetStandard() {
  std::shared_ptr<UserDefaults> dropped;
  std::lock_guard lock(standardInstance().mutex);
  dropped.swap(standardInstance().defaults);
}

UserDefaults::UserDefaults(std::string plistPath) : plistPath_(std::move(plistPath)) { load(); }

void UserDefaults::load() {
  FileManager& files = FileManager::defaultManager();
  bool isDirectory = false;
  if (!files.fileExists(plistPath_, &isDirectory)) return;
  auto bytes = isDirectory ? std::nullopt : files.contents(plistPath_);
  if (!bytes) return moveAside("could not be read");
  auto stored = PropertyListSerialization::propertyList(*bytes);
  if (!stored || !stored->isDictionary()) return moveAside("is not a property-list dictionary");
  values_ = std::move(stored->asDictionary());
}

void UserDefaults::moveAside(const std::string& reason) {
  FileManager& files = FileManager::defaultManager();
  std::string base = plistPath_ + ".corrupt-" + std::to_string(static_cast<int64_t>(Date::now().timeIntervalSince1970()));
  std::string destination = base;
  for (int attempt = 1; files.fileExists(destination); ++attempt) destination = base + "-" + std::to_string(attempt);
  ErrorPtr error = files.moveItem(plistPath_, destination);
  if (error) {
    NSLog("UserDefaults: " + plistPath_ + " " + reason + " and could not be moved aside (" + error->description() +
          "); starting with empty defaults");
  } else {
    NSLog("UserDefaults: " + plistPath_ + " " + reason + "; moved aside to " + destination +
          "; starting with empty defaults");
  }
}

std::optional<Value> UserDefaults::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Value* value = values_.find(key);
  return value ? std::optional<Value>(*value) : std::nullopt;
}

void UserDefaults::set(const std::string& key, Value value) {
  if (value.isNull()) return removeObject(key);
  if (!PropertyListSerialization::isPropertyList(value)) {
    NSLog("UserDefaults: refusing to store a value that is not a property list for key \"" + key + "\"");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
    ++generation_;
  }
  persist();
}

void UserDefaults::removeObject(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (!values_.erase(key)) return;
    ++generation_;
  }
  persist();
}

// Writes the newest state; a writer that finds it already on disk writes nothing.
void UserDefaults::persist() {
  ErrorPtr failure;
  {
    std::lock_guard persistLock(persistMutex_);
    Value snapshot;
    uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      if (generation_ == persistedGeneration_) return;
      snapshot = values_;
      generation = generation_;
    }
    auto bytes = PropertyListSerialization::data(snapshot, PropertyListSerialization::Format::binary, &failure);
    FileManager& files = FileManager::defaultManager();
    if (bytes) failure = files.createDirectory(std::filesystem::path(plistPath_).parent_path(), true);
    if (bytes && !failure) failure = files.write(plistPath_, *bytes, true, kPlistPermissions);
    if (!failure) persistedGeneration_ = generation;
  }
  if (failure) NSLog("UserDefaults: could not write " + plistPath_ + ": " + failure->description());
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  auto value = object(key);
  return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionary(const std::string& key) const {
  auto value = object(key);
  return value && value->isDictionary() ? std::optional<Dictionary>(value->asDictionary()) : std::nullopt;
}

std::optional<Array> UserDefaults::array(const std::string& key) const {
  auto value = object(key);
  return value && value->isArray() ? std::optional<Array>(value->asArray()) : std::nullopt;
}

std::optional<Data> UserDefaults::data(const std::string& key) const {
  auto value = object(key);
  return value && value->isData() ? std::optional<Data>(value->asData()) : std::nullopt;
}

bool UserDefaults::boolean(const std::string& key) const {
  auto value = object(key);
  if (!value) return false;
  if (value->isBool()) return value->asBool();
  if (value->isNumber()) return value->asDouble() != 0;
  if (value->isString()) {
    const char* text = value->asString().c_str();
    return strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0 || value->asString() == "1";
  }
  return false;
}

int64_t UserDefaults::integer(const std::string& key) const {
  auto value = object(key);
  if (!value) return 0;
  if (value->isInteger()) return value->asInteger();
  if (value->isDouble()) {
    double number = value->asDouble();
    if (std::isnan(number)) return 0;
    if (number >= 0x1p63) return INT64_MAX;
    if (number < -0x1p63) return INT64_MIN;
    return static_cast<int64_t>(number);
  }
  if (value->isBool()) return value->asBool() ? 1 : 0;
  return 0;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  return values_;
}

}  // namespace platform
