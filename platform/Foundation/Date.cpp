/*
 * Reads the system clock as fractional seconds since 1970 for now.
 */
#include "platform/Foundation/Date.h"

#include <chrono>

namespace platform {

Date Date::now() {
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return Date(std::chrono::duration<double>(sinceEpoch).count());
}

}  // namespace platform
