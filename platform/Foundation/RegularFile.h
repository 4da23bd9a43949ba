#pragma once

#include <cstddef>
#include <string>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

namespace platform {

// Reading a file the app was given or keeps (its preferences, a configuration): only a regular file of
// bounded size is read, so a named pipe cannot block the read and a device cannot fill the memory. A
// link is followed to what it names.
class RegularFile {
 public:
  struct Failure {
    enum class Kind {
      missing,     // nothing is at the path
      cannotOpen,  // the system refused to open it (no permission, a part of the path is no folder, ...)
      unusable,    // not a regular file of at most the limit, a link to no file, a link loop, or a failed read
    };
    Kind kind = Kind::missing;
    int posixError = 0;  // why the open failed, for cannotOpen
    std::string reason;  // what is wrong, to follow the path in a message: "not a file but a named pipe"
  };

  // The bytes of the regular file at path, when it holds at most maximumBytes.
  static Result<Data, Failure> read(const std::string& path, size_t maximumBytes);
};

}  // namespace platform
