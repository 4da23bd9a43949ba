/*
 * Reaches a folder from one opened normally by opening each further name with openat against the
 * previous descriptor and O_NOFOLLOW, so no symbolic link on the way is followed. Each
 * LinkFreeDirectory owns one descriptor and closes it when destroyed; a move leaves the source at
 * -1. remove works recursively through child, entryNames and itself.
 */
#include "platform/Foundation/LinkFreeDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool isPlainName(const std::string& name) {
  // Empty, ".", ".." and any name with a slash are refused, so each openat or unlinkat stays one
  // level down.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

Result<LinkFreeDirectory, int> LinkFreeDirectory::open(const std::string& trusted, const std::vector<std::string>& names) {
  int descriptor = ::open(trusted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  LinkFreeDirectory folder(descriptor);
  for (const auto& name : names) {
    auto inner = folder.child(name);
    if (!inner) return inner.error();
    // folder takes the child's descriptor and inner closes the parent's as it goes, so only the
    // innermost folder stays open.
    std::swap(folder.descriptor_, inner->descriptor_);
  }
  return folder;
}

LinkFreeDirectory::LinkFreeDirectory(LinkFreeDirectory&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

LinkFreeDirectory::~LinkFreeDirectory() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<LinkFreeDirectory, int> LinkFreeDirectory::child(const std::string& name) const {
  if (!isPlainName(name)) return EINVAL;
  int descriptor = ::openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor >= 0) return LinkFreeDirectory(descriptor);
  const int error = errno;
  // A link to a folder fails as "not a folder"; it is told apart for the caller.
  return error == ENOTDIR && isSymbolicLink(name) ? ELOOP : error;
}

std::vector<std::string> LinkFreeDirectory::entryNames() const {
  std::vector<std::string> names;
  // A duplicate is read because closedir closes the descriptor it was given; this folder's own
  // stays open.
  int descriptor = ::dup(descriptor_);
  if (descriptor < 0) return names;
  DIR* directory = ::fdopendir(descriptor);
  if (!directory) {
    ::close(descriptor);
    return names;
  }
  ::rewinddir(directory);  // the duplicate shares the read position of earlier listings
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

bool LinkFreeDirectory::isSymbolicLink(const std::string& name) const {
  struct stat status {};
  return ::fstatat(descriptor_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

int LinkFreeDirectory::remove(const std::string& name) const {
  if (!isPlainName(name)) return EINVAL;
  struct stat status {};
  if (::fstatat(descriptor_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a non-folder, so the link itself is
  // unlinked and its target kept.
  if (!S_ISDIR(status.st_mode)) return ::unlinkat(descriptor_, name.c_str(), 0) == 0 ? 0 : errno;
  auto folder = child(name);
  if (!folder) return folder.error();
  for (const auto& entry : folder->entryNames()) {
    // Stops at the first failing entry; entries already removed stay removed.
    if (int error = folder->remove(entry)) return error;
  }
  return ::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace platform
