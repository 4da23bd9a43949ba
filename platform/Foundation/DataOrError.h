#pragma once

#include <optional>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"

namespace platform {

// The answer of a call that makes bytes or fails: data, or the error that stopped it (either may be
// missing where the platform returns nil without an error).
struct DataOrError {
  std::optional<Data> data;
  ErrorPtr error;
};

}  // namespace platform
