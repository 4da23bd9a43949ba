#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// The player's error report {"code", "message"}: the message names the category (decode, unsupported
// and network are recognised from the error itself), the domain, code and user info, the underlying
// error when there is one, and the item's error log ("<null>" when absent).
// Not the host's renderErrorForScript: the player's error event carries this one composed message.
platform::Dictionary makeErrorDictionary(const platform::ErrorPtr& error, const std::string& category,
                                         const std::optional<std::string>& errorLog);

}  // namespace tarsel
