#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/RegularFile.h"
#include "platform/Foundation/Value.h"

namespace platform {

// The application's preferences: property-list values under string keys, kept in a binary
// property-list file (mode 0600). A change is seen at once in the process and written behind: the
// changes of a burst become one atomic write (temporary file, fsync, rename, directory fsync) on a
// background queue, never on the caller's thread. Safe to use from any thread.
class UserDefaults {
 public:
  // Every change older than this is in the file, even if the process is killed: the write starts a
  // fifth of it after the first change of a burst, leaving the rest for a write already under way
  // and this one (both well under 40 ms on a local disk).
  static constexpr std::chrono::milliseconds kWriteBehindDelay{100};

  // The instance over <home>/Library/Preferences/app.plist, created on first use.
  static std::shared_ptr<UserDefaults> standard();
  // Forgets the standard instance; the next standard() reads the file again, as after a relaunch.
  static void resetStandard();

  // The largest file read: a download store of 100,000 titles with two licences each takes about 28 MB.
  static constexpr size_t kMaximumFileBytes = 64 * 1024 * 1024;

  // Reads the file at plistPath. A missing file is an empty store. A corrupt one, or one that is not a
  // regular file of at most kMaximumFileBytes (a link is followed to what it names), is logged, renamed
  // aside (<path>.corrupt-<seconds since 1970>) and the store starts empty. One the system refuses to
  // open (no permission) is logged and left as it is, and the store starts empty without writing over
  // it, as it does when a file cannot be moved aside.
  explicit UserDefaults(std::string plistPath);
  // Writes what is pending and waits for it.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& plistPath() const;
  // Why the store does not hold the whole file it started from: the file could not be read, or was set
  // aside; none when the file was read whole or was missing.
  std::optional<std::string> fileProblem() const;
  // The files set aside beside plistPath, by this run or an earlier one, that are still there.
  std::vector<std::string> setAsideFiles() const;
  // For a file whose values its user cannot use: logs why and moves the file aside as a corrupt one,
  // keeping every value in memory; the file is then written anew from them.
  void setFileAside(const std::string& reason);

  std::optional<Value> object(const std::string& key) const;
  // Calls read with the value under key, or with null when there is none, without copying it. The
  // value stays as it is during the call (a change made meanwhile goes to a copy); no lock is held.
  void readObject(const std::string& key, const std::function<void(const Value*)>& read) const;
  // Stores value; the file follows within kWriteBehindDelay. Null removes the key, as removeObject does. A value that a
  // property list cannot hold (an error object, or a null inside an array or dictionary) is refused
  // with a log line and the store stays as it was.
  void set(const std::string& key, Value value);
  void removeObject(const std::string& key);

  // One entry of the dictionary stored under key: none when either is absent. Copies that entry only.
  std::optional<Value> dictionaryEntry(const std::string& key, const std::string& entryKey) const;
  // Stores value under entryKey in the dictionary under key (which becomes a dictionary of that one
  // entry when it holds none), in the place the entry had; the file follows as for set. The rest of
  // the dictionary is copied only when a write or a reader is using it at that moment. Null removes
  // the entry, as removeDictionaryEntry does.
  void setDictionaryEntry(const std::string& key, const std::string& entryKey, Value value);
  void removeDictionaryEntry(const std::string& key, const std::string& entryKey);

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

  // Writes every change not yet in the file, on the calling thread, and waits for a write under way;
  // true when the file holds every change made before the call.
  bool synchronize();

 private:
  class Store;

  void load();
  // Logs why the file is not used and moves it aside; a file that stays is not written over.
  void moveAside(const std::string& reason, const std::string& consequence);
  void leaveUnopened(const RegularFile::Failure& failure);
  void recordFileProblem(const std::string& problem, bool fileStaysUnwritten);
  void changed(bool writeNeedsScheduling);

  // Shared with the scheduled writes, which may outlive this object.
  const std::shared_ptr<Store> store_;
};

}  // namespace platform
