#pragma once

#include <cstddef>
#include <memory>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// Reads the body of an http or https URL synchronously, giving up past a byte limit. The process
// reads through the shared URL session unless another reader is installed (tests install theirs).
class URLDataFetching {
 public:
  virtual ~URLDataFetching() = default;

  // The body, or the error that stopped it: the transport failed, the status was not a success, or
  // the body (or its announced length) exceeds maxBytes; the error may be null where a reader gives
  // neither. Blocks; never to be called on the main thread.
  virtual Result<Data> fetchData(const URL& url, size_t maxBytes) = 0;

  // The installed reader, else the one over the shared URL session.
  static std::shared_ptr<URLDataFetching> shared();
  // Installs reader; nullptr restores the one over the shared URL session.
  static void setShared(std::shared_ptr<URLDataFetching> reader);
};

}  // namespace platform
