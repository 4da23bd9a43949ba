#include "platform/Foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/Foundation/Error.h"

namespace platform {
namespace {

using Failure = RegularFile::Failure;

std::string systemMessage(int posixError) { return makePOSIXError(posixError)->localizedDescription(); }

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

Failure openFailure(const std::string& path, int posixError) {
  if (posixError == ELOOP) return {Failure::Kind::unusable, posixError, "a link loop"};
  if (posixError != ENOENT) return {Failure::Kind::cannotOpen, posixError, systemMessage(posixError)};
  // The path names nothing to open: a link that leads nowhere is there all the same.
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0) return {Failure::Kind::unusable, posixError, "a link to no file"};
  return {Failure::Kind::missing, posixError, "no such file"};
}

Failure tooLarge(size_t maximumBytes) {
  return {Failure::Kind::unusable, 0, "larger than the limit of " + std::to_string(maximumBytes) + " bytes"};
}

Result<Data, Failure> readOpened(int descriptor, size_t maximumBytes) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return Failure{Failure::Kind::unusable, 0, "read failed: " + systemMessage(errno)};
  if (!S_ISREG(status.st_mode)) return Failure{Failure::Kind::unusable, 0, "not a file but " + kindOf(status.st_mode)};
  if (static_cast<uintmax_t>(status.st_size) > maximumBytes) return tooLarge(maximumBytes);
  // Room for what the file holds now and one byte more, to see a file that grew past the limit.
  std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > maximumBytes) return tooLarge(maximumBytes);
      bytes.resize(std::min(bytes.size() * 2, maximumBytes + 1));
    }
    ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Failure{Failure::Kind::unusable, 0, "read failed: " + systemMessage(errno)};
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  bytes.resize(filled);
  return Data(std::move(bytes));
}

}  // namespace

Result<Data, Failure> RegularFile::read(const std::string& path, size_t maximumBytes) {
  // Non-blocking, so that opening a named pipe returns at once; what was opened is then looked at.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return openFailure(path, errno);
  auto result = readOpened(descriptor, maximumBytes);
  ::close(descriptor);
  return result;
}

}  // namespace platform
