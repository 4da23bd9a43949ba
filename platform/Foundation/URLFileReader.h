#pragma once

#include <cstddef>
#include <optional>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// Reads the file of a file URL for URL loading; failures are URL errors naming the URL.
class URLFileReader {
 public:
  // The bytes, or kNSURLErrorFileDoesNotExist, or kNSURLErrorDataLengthExceedsMaximum past maxLength.
  static Result<Data> read(const URL& url, std::optional<size_t> maxLength);
};

}  // namespace platform
