#pragma once

#include <cstddef>
#include <memory>

#include "platform/Foundation/DataOrError.h"
#include "platform/Foundation/URL.h"

namespace platform {

// Reads the body of an http or https URL synchronously, giving up past a byte limit. The URL
// session installs the process's reader; until then there is none.
class URLDataFetching {
 public:
  virtual ~URLDataFetching() = default;

  // The body, or the error that stopped it: the transport failed, the status was not a success, or
  // the body (or its announced length) exceeds maxBytes.
  virtual DataOrError fetchData(const URL& url, size_t maxBytes) = 0;

  static std::shared_ptr<URLDataFetching> shared();
  static void setShared(std::shared_ptr<URLDataFetching> reader);
};

}  // namespace platform
