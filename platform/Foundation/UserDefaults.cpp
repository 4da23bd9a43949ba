#include "platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/RegularFile.h"

namespace platform {
namespace {

constexpr int kPlistPermissions = 0600;
// A file set aside is named <plist>.corrupt-<seconds since 1970>[-n].
constexpr char kSetAsideInfix[] = ".corrupt-";
// A burst of changes within this much time becomes one write.
constexpr auto kCoalescingDelay = UserDefaults::kWriteBehindDelay / 5;

struct StandardInstance {
  std::mutex mutex;  // guards defaults; never held while an instance is made (that reads and logs)
  std::shared_ptr<UserDefaults> defaults;
};

// Never destroyed: pool threads may still use the defaults while the process exits, so what is
// pending is written by an explicit synchronize(), not at exit.
StandardInstance& standardInstance() {
  static auto* instance = new StandardInstance;
  return *instance;
}

std::string standardPath() {
  return FileManager::defaultManager().libraryDirectory().path() + "/Preferences/app.plist";
}

}  // namespace

// The values, and the writes that carry them to the file. A write and a reader of a whole value
// borrow it and use it with no lock held; a change to part of a value edits it in place when no one
// borrows it, else a copy of it.
class UserDefaults::Store {
 public:
  // A stored value and how many borrow it.
  struct Held {
    explicit Held(Value value) : value(std::move(value)) {}
    Value value;
    int borrowers = 0;  // guarded by Store::mutex; the value is not changed while above 0
  };
  using HeldPtr = std::shared_ptr<Held>;
  using Entry = std::pair<std::string, HeldPtr>;

  explicit Store(std::string plistPath)
      : plistPath(std::move(plistPath)), writeQueue(DispatchQueue::make("UserDefaults.write")) {}

  const std::string plistPath;
  const std::shared_ptr<DispatchQueue> writeQueue;

  // The entry of key, or the end.
  std::vector<Entry>::iterator findLocked(const std::string& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.first == key; });
  }

  // The entry's value, to change in place: a copy when someone borrows the stored one.
  static Value& editableLocked(Entry& entry) {
    if (entry.second->borrowers > 0) entry.second = std::make_shared<Held>(entry.second->value);
    return entry.second->value;
  }

  static HeldPtr lendLocked(const HeldPtr& held) {
    ++held->borrowers;
    return held;
  }

  // Ends borrows; the values are released with no lock held.
  void giveBack(std::vector<HeldPtr>& borrowed) {
    {
      std::lock_guard lock(mutex);
      for (const auto& held : borrowed) --held->borrowers;
    }
    borrowed.clear();
  }

  // Counts a change made under mutex; true when no write is scheduled yet and the caller must schedule one.
  bool changedLocked() {
    ++generation;
    if (writeScheduled) return false;
    writeScheduled = true;
    return true;
  }

  // The scheduled write: changes from now on schedule the next one.
  void writeBehind() {
    {
      std::lock_guard lock(mutex);
      writeScheduled = false;
    }
    writePending();
  }

  // Writes the newest state unless the file already holds it; true when it does afterwards.
  bool writePending() {
    ErrorPtr failure;
    bool heldBack = false;
    {
      std::lock_guard writeLock(writeMutex);
      std::vector<std::pair<std::string_view, const Value*>> view;
      std::vector<HeldPtr> borrowed;
      std::vector<std::string> keys;
      uint64_t snapshotGeneration = 0;
      {
        std::lock_guard lock(mutex);
        if (generation == writtenGeneration) return true;
        heldBack = writesHeldBack;
        if (!heldBack) {
          for (const auto& [key, held] : entries) {
            keys.push_back(key);
            borrowed.push_back(lendLocked(held));
          }
        }
        snapshotGeneration = generation;
      }
      if (!heldBack) {
        view.reserve(borrowed.size());
        for (size_t i = 0; i < borrowed.size(); ++i) view.emplace_back(keys[i], &borrowed[i]->value);
        Data bytes = PropertyListSerialization::binaryDictionaryData(view);
        giveBack(borrowed);
        FileManager& files = FileManager::defaultManager();
        failure = files.createDirectory(std::filesystem::path(plistPath).parent_path(), true);
        if (!failure) failure = files.write(plistPath, bytes, true, kPlistPermissions);
        if (!failure) writtenGeneration = snapshotGeneration;
      }
    }
    if (heldBack) {
      NSLog("UserDefaults: not writing " + plistPath + ": the file there could not be used and is left as it is");
      return false;
    }
    if (!failure) return true;
    NSLog("UserDefaults: could not write " + plistPath + ": " + failure->description());
    return false;
  }

  mutable std::mutex mutex;  // guards entries, the borrow counts, generation and writeScheduled; held for no I/O and no call out
  std::vector<Entry> entries;  // in the order the keys were first set
  uint64_t generation = 0;     // counts changes, so a write of a state already written is skipped
  bool writeScheduled = false;

  std::optional<std::string> fileProblem;  // guarded by mutex
  bool writesHeldBack = false;  // guarded by mutex: the file stays as it is, for it could not be used nor moved aside

  std::mutex writeMutex;  // serialises file writes; held for file I/O only, never for a call out
  uint64_t writtenGeneration = 0;  // guarded by writeMutex
};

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
  {
    std::lock_guard lock(standardInstance().mutex);
    dropped.swap(standardInstance().defaults);
  }
  // As at the end of a process: what was written behind reaches the file before the next reader.
  if (dropped) dropped->synchronize();
}

UserDefaults::UserDefaults(std::string plistPath) : store_(std::make_shared<Store>(std::move(plistPath))) { load(); }

UserDefaults::~UserDefaults() { synchronize(); }

const std::string& UserDefaults::plistPath() const { return store_->plistPath; }

void UserDefaults::load() {
  auto bytes = RegularFile::read(plistPath(), kMaximumFileBytes);
  if (!bytes && bytes.error().kind == RegularFile::Failure::Kind::missing) return;
  if (!bytes && bytes.error().kind == RegularFile::Failure::Kind::cannotOpen) return leaveUnopened(bytes.error());
  if (!bytes) return moveAside("could not be read (" + bytes.error().reason + ")", "starting with empty defaults");
  ErrorPtr refusal;
  auto stored = PropertyListSerialization::propertyList(*bytes, &refusal);
  if (!stored) return moveAside("could not be read (" + refusal->localizedDescription() + ")", "starting with empty defaults");
  if (!stored->isDictionary()) return moveAside("is not a property-list dictionary", "starting with empty defaults");
  // Each value is moved out rather than copied: the download store alone may be large.
  Dictionary& values = stored->asDictionary();
  for (const auto& entry : values) {
    store_->entries.emplace_back(entry.first, std::make_shared<Store::Held>(std::move(*values.find(entry.first))));
  }
}

std::vector<std::string> UserDefaults::setAsideFiles() const {
  const std::filesystem::path plist(plistPath());
  const std::string prefix = plist.filename().string() + kSetAsideInfix;
  std::vector<std::string> found;
  for (const auto& name : FileManager::defaultManager().contentsOfDirectory(plist.parent_path().string())) {
    if (name.starts_with(prefix)) found.push_back((plist.parent_path() / name).string());
  }
  return found;
}

void UserDefaults::moveAside(const std::string& reason, const std::string& consequence) {
  FileManager& files = FileManager::defaultManager();
  std::string base = plistPath() + kSetAsideInfix + std::to_string(static_cast<int64_t>(Date::now().timeIntervalSince1970()));
  std::string destination = base;
  for (int attempt = 1; files.fileExists(destination); ++attempt) destination = base + "-" + std::to_string(attempt);
  ErrorPtr error = files.moveItem(plistPath(), destination);
  if (error) {
    NSLog("UserDefaults: " + plistPath() + " " + reason + " and could not be moved aside (" + error->description() +
          "); " + consequence + ", leaving the file as it is");
    return recordFileProblem(plistPath() + " " + reason, true);
  }
  NSLog("UserDefaults: " + plistPath() + " " + reason + "; moved aside to " + destination + "; " + consequence);
  recordFileProblem(plistPath() + " " + reason, false);
}

void UserDefaults::leaveUnopened(const RegularFile::Failure& failure) {
  const std::string problem = plistPath() + " could not be opened (" + failure.reason + ")";
  NSLog("UserDefaults: " + problem + "; leaving it as it is and starting with empty defaults");
  // Behind a part of the path that is no folder there is no file to keep.
  recordFileProblem(problem, failure.posixError != ENOTDIR);
}

void UserDefaults::recordFileProblem(const std::string& problem, bool fileStaysUnwritten) {
  std::lock_guard lock(store_->mutex);
  store_->fileProblem = problem;
  store_->writesHeldBack = store_->writesHeldBack || fileStaysUnwritten;
}

std::optional<std::string> UserDefaults::fileProblem() const {
  std::lock_guard lock(store_->mutex);
  return store_->fileProblem;
}

void UserDefaults::setFileAside(const std::string& reason) {
  moveAside(reason, "keeping the values in use");
  // The file is gone: the values in use go to a new one.
  bool scheduleWrite = false;
  {
    std::lock_guard lock(store_->mutex);
    scheduleWrite = store_->changedLocked();
  }
  changed(scheduleWrite);
}

std::optional<Value> UserDefaults::object(const std::string& key) const {
  std::vector<Store::HeldPtr> borrowed;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found == store_->entries.end()) return std::nullopt;
    borrowed.push_back(Store::lendLocked(found->second));
  }
  Value copy = borrowed.front()->value;  // copied with no lock held
  store_->giveBack(borrowed);
  return copy;
}

void UserDefaults::readObject(const std::string& key, const std::function<void(const Value*)>& read) const {
  std::vector<Store::HeldPtr> borrowed;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found != store_->entries.end()) borrowed.push_back(Store::lendLocked(found->second));
  }
  if (borrowed.empty()) return read(nullptr);
  read(&borrowed.front()->value);
  store_->giveBack(borrowed);
}

std::optional<Value> UserDefaults::dictionaryEntry(const std::string& key, const std::string& entryKey) const {
  std::lock_guard lock(store_->mutex);
  auto found = store_->findLocked(key);
  if (found == store_->entries.end()) return std::nullopt;
  const Value* entry = found->second->value.find(entryKey);
  return entry ? std::optional<Value>(*entry) : std::nullopt;
}

void UserDefaults::set(const std::string& key, Value value) {
  if (value.isNull()) return removeObject(key);
  if (!PropertyListSerialization::isPropertyList(value)) {
    NSLog("UserDefaults: refusing to store a value that is not a property list for key \"" + key + "\"");
    return;
  }
  auto stored = std::make_shared<Store::Held>(std::move(value));
  bool scheduleWrite = false;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found == store_->entries.end()) {
      store_->entries.emplace_back(key, std::move(stored));
    } else {
      found->second.swap(stored);  // the old value is released below, with no lock held
    }
    scheduleWrite = store_->changedLocked();
  }
  changed(scheduleWrite);
}

void UserDefaults::setDictionaryEntry(const std::string& key, const std::string& entryKey, Value value) {
  if (value.isNull()) return removeDictionaryEntry(key, entryKey);
  if (!PropertyListSerialization::isPropertyList(value)) {
    NSLog("UserDefaults: refusing to store a value that is not a property list for key \"" + key + "\"");
    return;
  }
  Store::HeldPtr replaced;
  bool scheduleWrite = false;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found == store_->entries.end()) {
      store_->entries.emplace_back(key, std::make_shared<Store::Held>(Dictionary{{entryKey, std::move(value)}}));
    } else if (!found->second->value.isDictionary()) {
      replaced = std::exchange(found->second, std::make_shared<Store::Held>(Dictionary{{entryKey, std::move(value)}}));
    } else {
      Store::editableLocked(*found).asDictionary().set(entryKey, std::move(value));
    }
    scheduleWrite = store_->changedLocked();
  }
  changed(scheduleWrite);
}

void UserDefaults::removeDictionaryEntry(const std::string& key, const std::string& entryKey) {
  bool scheduleWrite = false;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found == store_->entries.end() || !found->second->value.find(entryKey)) return;
    Store::editableLocked(*found).asDictionary().erase(entryKey);
    scheduleWrite = store_->changedLocked();
  }
  changed(scheduleWrite);
}

void UserDefaults::removeObject(const std::string& key) {
  Store::HeldPtr removed;
  bool scheduleWrite = false;
  {
    std::lock_guard lock(store_->mutex);
    auto found = store_->findLocked(key);
    if (found == store_->entries.end()) return;
    removed = std::move(found->second);
    store_->entries.erase(found);
    scheduleWrite = store_->changedLocked();
  }
  changed(scheduleWrite);
}

void UserDefaults::changed(bool writeNeedsScheduling) {
  if (!writeNeedsScheduling) return;
  store_->writeQueue->asyncAfter(kCoalescingDelay, [store = store_] { store->writeBehind(); });
}

bool UserDefaults::synchronize() { return store_->writePending(); }

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  auto value = object(key);
  return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionary(const std::string& key) const {
  auto value = object(key);
  return value && value->isDictionary() ? std::optional<Dictionary>(std::move(value->asDictionary())) : std::nullopt;
}

std::optional<Array> UserDefaults::array(const std::string& key) const {
  auto value = object(key);
  return value && value->isArray() ? std::optional<Array>(std::move(value->asArray())) : std::nullopt;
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
  std::vector<std::string> keys;
  std::vector<Store::HeldPtr> borrowed;
  {
    std::lock_guard lock(store_->mutex);
    for (const auto& [key, held] : store_->entries) {
      keys.push_back(key);
      borrowed.push_back(Store::lendLocked(held));
    }
  }
  Dictionary values;
  for (size_t i = 0; i < borrowed.size(); ++i) values.set(keys[i], borrowed[i]->value);
  store_->giveBack(borrowed);
  return values;
}

}  // namespace platform
