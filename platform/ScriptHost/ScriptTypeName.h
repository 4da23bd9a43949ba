#pragma once

#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

// The script's word for the type of a value, for error messages.
std::string scriptTypeName(const Value& value);

}  // namespace platform
