#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

// A value kept in a JSON file that a stand-in owns. Not thread-safe for one path: its owner
// serialises the calls.
class JSONFile {
 public:
  // owner names the file's user in log lines.
  JSONFile(std::string path, std::string owner) : path_(std::move(path)), owner_(std::move(owner)) {}

  const std::string& path() const { return path_; }
  // The file's value; none when there is no file. A file that cannot be read or is not JSON is
  // logged and renamed aside (<path>.corrupt-<seconds since 1970>), and none is answered.
  std::optional<Value> read() const;
  // Replaces the file atomically with exactly permissions, making its folder; a failure is logged and answered.
  ErrorPtr write(const Value& value, int permissions) const;
  // For a file whose JSON its owner cannot use: logs why and renames it aside as read() does.
  void setAside(const std::string& why) const;

 private:
  std::string path_;
  std::string owner_;
};

}  // namespace platform
