#include "platform/Foundation/FileManager.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/Foundation/LinkFreeDirectory.h"
#include "platform/Foundation/Log.h"

namespace platform {
namespace {

enum class Operation { write, remove, move, createDirectory };

int64_t cocoaCode(int posixError) {
  switch (posixError) {
    case ENOENT:
    case ENOTDIR: return kNSFileNoSuchFileError;
    case EACCES:
    case EPERM: return kNSFileWriteNoPermissionError;
    case EEXIST:
    case ENOTEMPTY: return kNSFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT: return kNSFileWriteOutOfSpaceError;
    case EROFS: return kNSFileWriteVolumeReadOnlyError;
    case ENAMETOOLONG: return kNSFileWriteInvalidFileNameError;
    default: return kNSFileWriteUnknownError;
  }
}

std::string sentence(Operation operation, const std::string& name) {
  const std::string quoted = "\u201C" + name + "\u201D";
  switch (operation) {
    case Operation::write: return "The file " + quoted + " couldn\u2019t be saved.";
    case Operation::remove: return quoted + " couldn\u2019t be removed.";
    case Operation::move: return quoted + " couldn\u2019t be moved.";
    case Operation::createDirectory: return "The folder " + quoted + " couldn\u2019t be created.";
  }
  return quoted;
}

std::string posixMessage(int posixError) {
  char buffer[256];
  return strerror_r(posixError, buffer, sizeof buffer);
}

ErrorPtr fileError(Operation operation, const std::string& path, int posixError) {
  return Error::make(kNSCocoaErrorDomain, cocoaCode(posixError),
                     {{kNSLocalizedDescriptionKey, sentence(operation, std::filesystem::path(path).filename())},
                      {kNSLocalizedFailureReasonErrorKey, posixMessage(posixError)},
                      {kNSFilePathErrorKey, path},
                      {kNSUnderlyingErrorKey, Value(Error::make(kNSPOSIXErrorDomain, posixError))}});
}

// A relative home names the folder of that name in the current folder; stored locations are kept
// relative to the home, and are recognised only below its absolute path.
std::string absoluteHome(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string defaultHome() {
  if (const char* configured = std::getenv("VELTARO_HOME"); configured && *configured) return absoluteHome(configured);
  std::string userHome;
  if (const char* home = std::getenv("HOME"); home && *home) {
    userHome = home;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) userHome = found->pw_dir;
  }
  if (userHome.empty()) userHome = "/tmp";
  return userHome + "/.local/share/veltaro";
}

// Makes the folder with exactly permissions, whatever the umask; 0 or the POSIX error.
int makeDirectory(const std::string& path, int permissions) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) return errno;
  return ::chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
}

// 0 when path is a directory, EEXIST when it is something else, else the POSIX error.
int directoryState(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : EEXIST;
}

// Creates path and its missing parents, each with exactly permissions; an existing directory is fine.
int makeDirectories(const std::string& path, int permissions) {
  if (int state = directoryState(path); state != ENOENT) return state;
  std::filesystem::path made;
  for (const auto& part : std::filesystem::path(path)) {
    made /= part;
    if (directoryState(made.string()) != ENOENT) continue;
    if (int error = makeDirectory(made.string(), permissions); error != 0 && error != EEXIST) return error;
  }
  return directoryState(path);
}

// A path as a folder it is reached from through links and the names below it, to be opened without
// following one: the home directory and the names below it for a path inside it, else the path's
// own folder and its name.
struct PathBelowTrustedFolder {
  std::string trusted;
  std::vector<std::string> names;
};

PathBelowTrustedFolder splitBelowTrustedFolder(const std::string& path, const std::string& home) {
  const std::string homePrefix = home.ends_with('/') ? home : home + "/";
  PathBelowTrustedFolder split;
  std::string below;
  if (path.starts_with(homePrefix) || path == home) {
    split.trusted = home;
    below = path.size() > homePrefix.size() ? path.substr(homePrefix.size()) : std::string();
  } else {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const std::filesystem::path whole(trimmed);
    split.trusted = whole.has_parent_path() ? whole.parent_path().string() : ".";
    below = whole.filename().string();
  }
  for (const auto& name : std::filesystem::path(below)) {
    if (!name.empty() && name != ".") split.names.push_back(name.string());
  }
  return split;
}

// The folder at path, reached as splitBelowTrustedFolder tells.
Result<LinkFreeDirectory, int> openFolderWithoutLinks(const std::string& path, const std::string& home) {
  auto [trusted, names] = splitBelowTrustedFolder(path, home);
  return LinkFreeDirectory::open(trusted, names);
}

// The folder holding the file or folder at path, reached as splitBelowTrustedFolder tells, and its name there.
struct ItemInFolder {
  LinkFreeDirectory folder;
  std::string name;
};

Result<ItemInFolder, int> openFolderOfItem(const std::string& path, const std::string& home) {
  auto [trusted, names] = splitBelowTrustedFolder(path, home);
  if (names.empty()) return EINVAL;
  std::string name = std::move(names.back());
  names.pop_back();
  auto folder = LinkFreeDirectory::open(trusted, names);
  if (!folder) return folder.error();
  return ItemInFolder{std::move(*folder), std::move(name)};
}

int writeAllToDescriptor(int descriptor, const Data& data) {
  size_t written = 0;
  while (written < data.size()) {
    ssize_t count = ::write(descriptor, data.data() + written, data.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<size_t>(count);
  }
  return 0;
}

// Flushes a folder's entries (a rename in it) to disk; 0 or the POSIX error.
int syncDirectory(const std::string& directory) {
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  int error = ::fsync(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  // Some file systems keep no folder state to flush.
  return error == EINVAL || error == ENOTSUP ? 0 : error;
}

// Writes, flushes and closes; the descriptor is closed whatever happens.
int writeAndClose(int descriptor, const Data& data, bool flush) {
  int error = writeAllToDescriptor(descriptor, data);
  if (error == 0 && flush && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  return error;
}

// A write in progress holds its temporary file locked from its making to its rename; the mutex
// makes those two steps one for a sweep in this process.
std::mutex& temporaryFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr size_t kTemporarySuffixLength = 6;  // the XXXXXX of mkostemp

bool isTemporaryFileName(const std::string& name) {
  const size_t tail = kTemporaryInfix.size() + kTemporarySuffixLength;
  return name.size() > tail + 1 && name.front() == '.' &&
         std::string_view(name).substr(name.size() - tail, kTemporaryInfix.size()) == kTemporaryInfix;
}

// Removes the file name of folder if it is the temporary file of a write that died before its rename:
// one that no write holds locked.
void removeIfStaleTemporaryFile(const LinkFreeDirectory& folder, const std::string& name) {
  std::lock_guard lock(temporaryFilesMutex());
  int descriptor = ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder.descriptor(), name.c_str(), 0);
  ::close(descriptor);
}

// Sweeps folder, and with recursive every folder under it that is no symbolic link.
void removeStaleTemporaryFilesIn(const LinkFreeDirectory& folder, bool recursive) {
  for (const auto& name : folder.entryNames()) {
    if (isTemporaryFileName(name)) {
      removeIfStaleTemporaryFile(folder, name);
    } else if (recursive) {
      if (auto inner = folder.child(name)) removeStaleTemporaryFilesIn(*inner, true);
    }
  }
}

// Sweeps the folder at path, unless a folder between the home and it is a symbolic link.
void removeStaleTemporaryFilesIn(const std::string& path, const std::string& home, bool recursive) {
  if (auto folder = openFolderWithoutLinks(path, home)) removeStaleTemporaryFilesIn(*folder, recursive);
}

// With flush, the file and then its folder are flushed to disk, so the new contents survive a power cut.
int writeAtomically(const std::string& path, const Data& data, std::optional<int> permissions, bool flush,
                    const std::string& home) {
  std::filesystem::path target(path);
  std::string directory = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  removeStaleTemporaryFilesIn(directory, home, false);
  std::string temporary = directory + "/." + target.filename().string() + std::string(kTemporaryInfix) + "XXXXXX";
  int descriptor;
  {
    std::lock_guard lock(temporaryFilesMutex());
    descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return errno;
    ::flock(descriptor, LOCK_EX);
  }
  // A second descriptor keeps the lock while the first is flushed and closed, until the rename is done.
  int lockHolder = ::dup(descriptor);
  struct stat existing {};
  int mode = permissions ? *permissions
                         : (::stat(path.c_str(), &existing) == 0 ? static_cast<int>(existing.st_mode & 07777)
                                                                  : FileManager::kDefaultFilePermissions);
  int error = lockHolder < 0 ? errno : 0;
  if (error == 0 && ::fchmod(descriptor, static_cast<mode_t>(mode)) != 0) error = errno;
  if (error != 0) {
    ::close(descriptor);
  } else {
    error = writeAndClose(descriptor, data, flush);
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  if (lockHolder >= 0) ::close(lockHolder);
  if (error != 0 || !flush) return error;
  // The new contents are in place, but until the folder is flushed a crash may bring the old back.
  return syncDirectory(directory);
}

int writeInPlace(const std::string& path, const Data& data, std::optional<int> permissions) {
  int mode = permissions.value_or(FileManager::kDefaultFilePermissions);
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (descriptor < 0) return errno;
  if (permissions && ::fchmod(descriptor, static_cast<mode_t>(*permissions)) != 0) {
    int error = errno;
    ::close(descriptor);
    return error;
  }
  return writeAndClose(descriptor, data, false);
}

}  // namespace

FileManager& FileManager::defaultManager() {
  // Never destroyed: pool threads may still use files while the process exits.
  static auto* instance = new FileManager;
  return *instance;
}

std::string FileManager::homeDirectory() const {
  std::string home = homeDirectoryOverride().value_or(defaultHome());
  makeDirectories(home, kPrivateDirectoryPermissions);
  return home;
}

void FileManager::setHomeDirectory(const std::string& path) {
  std::string home = absoluteHome(path);
  std::lock_guard lock(mutex_);
  homeOverride_ = std::move(home);
}

void FileManager::resetHomeDirectory() {
  std::lock_guard lock(mutex_);
  homeOverride_.reset();
}

std::optional<std::string> FileManager::homeDirectoryOverride() const {
  std::lock_guard lock(mutex_);
  return homeOverride_;
}

URL FileManager::homeSubdirectory(const char* name) const {
  std::string path = homeDirectory() + "/" + name;
  makeDirectories(path, kPrivateDirectoryPermissions);
  return URL::fileURLWithPath(path + "/");
}

URL FileManager::documentsDirectory() const { return homeSubdirectory("Documents"); }

URL FileManager::libraryDirectory() const { return homeSubdirectory("Library"); }

URL FileManager::temporaryDirectory() const { return homeSubdirectory("tmp"); }

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(status.st_mode);
  return true;
}

std::optional<Data> FileManager::contents(const std::string& path) const {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  // Room for what the file holds now, so a large file is not copied again as the bytes grow.
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<size_t>(status.st_size));
  uint8_t buffer[65536];
  bool failed = false;
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failed = true;
    if (count <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  ::close(descriptor);
  if (failed) return std::nullopt;
  return Data(std::move(bytes));
}

ErrorPtr FileManager::write(const std::string& path, const Data& data, bool atomically) {
  return writeFile(path, data, atomically, std::nullopt);
}

ErrorPtr FileManager::write(const std::string& path, const Data& data, bool atomically, int permissions) {
  return writeFile(path, data, atomically, permissions);
}

ErrorPtr FileManager::writeFile(const std::string& path, const Data& data, bool atomically,
                                std::optional<int> permissions) {
  int error = atomically ? writeAtomically(path, data, permissions, true, homeDirectory())
                         : writeInPlace(path, data, permissions);
  return error == 0 ? nullptr : fileError(Operation::write, path, error);
}

ErrorPtr FileManager::replaceWithoutFlush(const std::string& path, const Data& data) {
  int error = writeAtomically(path, data, std::nullopt, false, homeDirectory());
  return error == 0 ? nullptr : fileError(Operation::write, path, error);
}

void FileManager::removeStaleTemporaryFiles(const std::string& directory) const {
  removeStaleTemporaryFilesIn(directory, homeDirectory(), true);
}

ErrorPtr FileManager::removeItem(const std::string& path) {
  auto item = openFolderOfItem(path, homeDirectory());
  int error = item ? item->folder.remove(item->name) : item.error();
  struct stat status {};
  if (error == ELOOP && ::lstat(path.c_str(), &status) != 0) error = errno;  // nothing there to refuse
  if (error == ELOOP) NSLog("FileManager: not removing " + path + ": a folder on its way is a symbolic link");
  return error == 0 ? nullptr : fileError(Operation::remove, path, error);
}

bool FileManager::isReachedThroughSymbolicLink(const std::string& path) const {
  auto item = openFolderOfItem(path, homeDirectory());
  return item ? item->folder.isSymbolicLink(item->name) : item.error() == ELOOP;
}

ErrorPtr FileManager::moveItem(const std::string& sourcePath, const std::string& destinationPath) {
  struct stat status {};
  if (::lstat(sourcePath.c_str(), &status) != 0) return fileError(Operation::move, sourcePath, errno);
  if (::lstat(destinationPath.c_str(), &status) == 0) return fileError(Operation::move, sourcePath, EEXIST);
  if (::rename(sourcePath.c_str(), destinationPath.c_str()) != 0) {
    return fileError(Operation::move, sourcePath, errno);
  }
  return nullptr;
}

ErrorPtr FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories) {
  bool isDirectory = false;
  if (fileExists(path, &isDirectory) && !isDirectory) return fileError(Operation::createDirectory, path, EEXIST);
  int error = withIntermediateDirectories ? makeDirectories(path, kPrivateDirectoryPermissions)
                                          : makeDirectory(path, kPrivateDirectoryPermissions);
  return error == 0 ? nullptr : fileError(Operation::createDirectory, path, error);
}

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path) const {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<int64_t> FileManager::availableCapacityForImportantUsage() const {
  struct statvfs volume {};
  if (::statvfs(homeDirectory().c_str(), &volume) != 0) return std::nullopt;
  return static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
}

}  // namespace platform
