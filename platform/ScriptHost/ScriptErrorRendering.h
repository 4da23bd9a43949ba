#pragma once

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

// How a native error reaches the script, wherever it goes (the error of a promise rejection, an
// error inside an event's body or a resolved value): {domain, code, message, userInfo}, the message
// being the localized description. The rejection itself is an Error of the script made from the
// module's code and message, with these fields as domain, nativeCode and userInfo.
Dictionary renderErrorForScript(const Error& error);

}  // namespace platform
