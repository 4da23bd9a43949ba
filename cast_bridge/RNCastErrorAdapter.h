#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Error.h"

namespace cast_bridge {

// The "errorType" of an error, by its casting-library code whatever its domain; none without an
// error and for codes 0 and 91.
class RNCastErrorAdapter {
 public:
  static std::optional<std::string> convert(const platform::ErrorPtr& error);
};

}  // namespace cast_bridge
