#pragma once

#include <functional>

#include "platform/Foundation/Value.h"

namespace platform {

// A script function handed to a method: call it with the array of its arguments, as often as needed.
using ScriptCallback = std::function<void(Array arguments)>;

}  // namespace platform
