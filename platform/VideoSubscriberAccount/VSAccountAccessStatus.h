#pragma once

#include <cstdint>

namespace platform {

// Whether the user lets the app read the TV-provider account of the device.
enum class VSAccountAccessStatus : int64_t { notDetermined = 0, restricted = 1, denied = 2, granted = 3 };

}  // namespace platform
