#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

namespace platform {

// A folder held open, reached from a trusted folder one name at a time without following a
// symbolic link, so that what is done in it acts on what is found there, never on a link's target.
class LinkFreeDirectory {
 public:
  // Opens trusted (following links: the caller vouches for it), then each of names in turn without
  // following one. Fails with the POSIX error: ELOOP when one of names is a symbolic link, EINVAL
  // for a name that is not a single plain one.
  static Result<LinkFreeDirectory, int> open(const std::string& trusted, const std::vector<std::string>& names);

  LinkFreeDirectory(LinkFreeDirectory&& other) noexcept;
  LinkFreeDirectory(const LinkFreeDirectory&) = delete;
  LinkFreeDirectory& operator=(const LinkFreeDirectory&) = delete;
  LinkFreeDirectory& operator=(LinkFreeDirectory&&) = delete;
  ~LinkFreeDirectory();

  int descriptor() const { return descriptor_; }
  // The folder name in this one, opened as open does.
  Result<LinkFreeDirectory, int> child(const std::string& name) const;
  // Names of the entries, "." and ".." left out; empty when the folder cannot be read.
  std::vector<std::string> entryNames() const;
  bool isSymbolicLink(const std::string& name) const;
  // Removes the entry name: a file or a symbolic link is unlinked (a link's target stays), a folder
  // emptied the same way and removed. 0 or the POSIX error.
  int remove(const std::string& name) const;

 private:
  explicit LinkFreeDirectory(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace platform
