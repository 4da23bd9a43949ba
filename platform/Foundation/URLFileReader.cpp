/*
 * Reads the bytes of a file URL's path for URL loading, up to an optional limit, and reports each
 * failure as a URL error naming the URL.
 */
#include "platform/Foundation/URLFileReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/Foundation/NSURLError.h"

namespace platform {

Result<Data> URLFileReader::read(const URL& url, std::optional<size_t> maxLength) {
  std::error_code error;
  // Anything not a regular file, or whose status cannot be read, counts as missing; passing error
  // keeps is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(url.path(), error)) return makeURLError(kNSURLErrorFileDoesNotExist, url);
  std::ifstream file(url.path(), std::ios::binary);
  if (!file) return makeURLError(kNSURLErrorFileDoesNotExist, url);
  // One byte past the limit is asked for, to notice a file longer than allowed.
  const size_t limit = maxLength.value_or(std::numeric_limits<size_t>::max() - 1);
  std::vector<uint8_t> bytes;
  char buffer[65536];
  while (file && bytes.size() <= limit) {
    // With limit 10 a 20-byte file stops at 11 bytes and then fails as too long.
    file.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit + 1 - bytes.size())));
    bytes.insert(bytes.end(), buffer, buffer + file.gcount());
  }
  if (file.bad()) return makeURLError(kNSURLErrorFileDoesNotExist, url);
  if (bytes.size() > limit) return makeURLError(kNSURLErrorDataLengthExceedsMaximum, url);
  return Data(std::move(bytes));
}

}  // namespace platform
