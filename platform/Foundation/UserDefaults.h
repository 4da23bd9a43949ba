#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

// The application's preferences: property-list values under string keys, kept in a property-list
// file that every change rewrites atomically (mode 0600). Safe to use from any thread.
class UserDefaults {
 public:
  // The instance over <home>/Library/Preferences/app.plist, created on first use.
  static std::shared_ptr<UserDefaults> standard();
  // Forgets the standard instance; the next standard() reads the file again, as after a relaunch.
  static void resetStandard();

  // Reads the file at plistPath. A missing file is an empty store; an unreadable or corrupt one is
  // logged, renamed aside (<path>.corrupt-<seconds since 1970>) and the store starts empty.
  explicit UserDefaults(std::string plistPath);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& plistPath() const { return plistPath_; }

  std::optional<Value> object(const std::string& key) const;
  // Stores value and writes the file. Null removes the key, as removeObject does. A value that a
  // property list cannot hold (an error object, or a null inside an array or dictionary) is refused
  // with a log line and the store stays as it was.
  void set(const std::string& key, Value value);
  void removeObject(const std::string& key);

  // Typed reads: none (or false, 0) when the key is absent or holds another type.
  std::optional<std::string> string(const std::string& key) const;
  std::optional<Dictionary> dictionary(const std::string& key) const;
  std::optional<Array> array(const std::string& key) const;
  std::optional<Data> data(const std::string& key) const;
  // True for true, a non-zero number, or the strings "YES", "true" and "1" (in any case).
  bool boolean(const std::string& key) const;
  // The number (a real truncated), or 0.
  int64_t integer(const std::string& key) const;
  // Every key and value.
  Dictionary dictionaryRepresentation() const;

 private:
  void load();
  void moveAside(const std::string& reason);
  void persist();

  const std::string plistPath_;
  mutable std::mutex mutex_;  // guards values_ and generation_; held for no I/O and no call out
  Dictionary values_;
  uint64_t generation_ = 0;  // counts changes, so a write of an older state is skipped
  std::mutex persistMutex_;  // serialises file writes; held for file I/O only, never for a call out
  uint64_t persistedGeneration_ = 0;  // guarded by persistMutex_
};

}  // namespace platform
