/*
 * Flattens a native error into the four-field dictionary the script sees, taking the localized
 * description as its message.
 */
#include "platform/ScriptHost/ScriptErrorRendering.h"

namespace platform {

Dictionary renderErrorForScript(const Error& error) {
  return Dictionary{{"domain", error.domain()},
                    {"code", error.code()},
                    {"message", error.localizedDescription()},
                    {"userInfo", error.userInfo()}};
}

}  // namespace platform
