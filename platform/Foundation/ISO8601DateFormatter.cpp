/*
 * Formats a date as GMT text by rounding down to whole seconds and passing them through gmtime_r
 * and strftime; empty text when gmtime_r cannot convert them.
 */
#include "platform/Foundation/ISO8601DateFormatter.h"

#include <cmath>
#include <ctime>

namespace platform {

std::string ISO8601DateFormatter::stringFromDate(const Date& date) const {
  auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm parts{};
  if (!gmtime_r(&seconds, &parts)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace platform
