#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The file system as the application sees it: its home directory and plain file operations.
// Failures come back as errors of the Cocoa domain with the POSIX error underneath.
class FileManager {
 public:
  // Modes of what the application makes, whatever the umask: private to its user, as the home is.
  static constexpr int kDefaultFilePermissions = 0600;  // files written without an explicit mode
  static constexpr int kPrivateDirectoryPermissions = 0700;

  static FileManager& defaultManager();

  FileManager() = default;
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // $VELTARO_HOME, else ~/.local/share/veltaro, unless set; created (mode 0700) when asked for.
  // Always absolute: a relative home is taken from the current folder when set or read.
  std::string homeDirectory() const;
  void setHomeDirectory(const std::string& path);
  // Back to the default home.
  void resetHomeDirectory();
  // The home set with setHomeDirectory, or none while the default applies.
  std::optional<std::string> homeDirectoryOverride() const;

  // <home>/Documents/, <home>/Library/ and <home>/tmp/ (for files of passing use), created when asked for.
  URL documentsDirectory() const;
  URL libraryDirectory() const;
  URL temporaryDirectory() const;

  bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;
  // The file's bytes, or none when it cannot be read.
  std::optional<Data> contents(const std::string& path) const;
  // Atomically: a temporary file beside the target, flushed to disk, then renamed over it, so a
  // reader sees the old or the new contents and never a part; the folder is then flushed too, and
  // failing that is an error (the new contents may be in place but not yet safe). Temporary files
  // left in the folder by writes that died before their rename are removed first. Nullptr on success.
  ErrorPtr write(const std::string& path, const Data& data, bool atomically);
  // As above, and the file gets exactly permissions (for example 0600).
  ErrorPtr write(const std::string& path, const Data& data, bool atomically, int permissions);
  // As an atomic write, without flushing to disk: a killed process leaves the old or the new
  // contents, a power cut may leave neither. For a file that nothing depends on until it is
  // written again, flushed.
  ErrorPtr replaceWithoutFlush(const std::string& path, const Data& data);
  // Removes the temporary files of atomic writes that died before their rename (those no write holds
  // locked) from directory and every folder under it, as at launch; a symbolic link is not followed.
  void removeStaleTemporaryFiles(const std::string& directory) const;
  // Removes a file, or a directory with everything in it, never following a symbolic link: a link
  // is removed itself (its target stays), and a path that runs through one between the home
  // directory and it is refused with a log line. Outside the home, the path's own folder is trusted.
  ErrorPtr removeItem(const std::string& path);
  // Whether path, or a folder between the home directory and it, is a symbolic link; a missing
  // one ends the search.
  bool isReachedThroughSymbolicLink(const std::string& path) const;
  // Renames within one file system; an existing file at the destination is an error.
  ErrorPtr moveItem(const std::string& sourcePath, const std::string& destinationPath);
  ErrorPtr createDirectory(const std::string& path, bool withIntermediateDirectories);
  // Names (not paths) of the directory's entries, sorted; empty when it cannot be read.
  std::vector<std::string> contentsOfDirectory(const std::string& path) const;
  // Bytes free for the application on the volume of the home directory.
  std::optional<int64_t> availableCapacityForImportantUsage() const;

 private:
  ErrorPtr writeFile(const std::string& path, const Data& data, bool atomically,
                     std::optional<int> permissions);
  URL homeSubdirectory(const char* name) const;

  mutable std::mutex mutex_;  // guards homeOverride_, set and read from any thread; held for no I/O
  std::optional<std::string> homeOverride_;
};

}  // namespace platform
