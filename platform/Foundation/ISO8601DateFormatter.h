#pragma once

#include <string>

#include "platform/Foundation/Date.h"

namespace platform {

// Dates as ISO 8601 internet date-time text in GMT, "2024-05-01T12:34:56Z" (whole seconds).
class ISO8601DateFormatter {
 public:
  std::string stringFromDate(const Date& date) const;
};

}  // namespace platform
