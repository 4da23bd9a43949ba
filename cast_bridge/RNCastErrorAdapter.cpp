/*
 * Maps a casting-library error code to an error type name through a table that is built once, on
 * first use. Codes missing from the table become "unknownCastError".
 */
#include "cast_bridge/RNCastErrorAdapter.h"

#include <map>

namespace cast_bridge {

std::optional<std::string> RNCastErrorAdapter::convert(const platform::ErrorPtr& error) {
  if (!error) return std::nullopt;
  // Built on the first call and never freed, so every later call finds the same table.
  static const auto* types = [] {
    auto* table = new std::map<int64_t, std::string>;
    // Assigns one type name to each listed code; a code listed twice would keep the later name.
    auto name = [&](std::initializer_list<int64_t> codes, const char* type) {
      for (int64_t code : codes) (*table)[code] = type;
    };
    name({1, 17}, "networkError");
    name({2}, "timeout");
    name({3, 41, 42, 43, 45, 46, 47, 48, 100, 101, 102}, "deviceAuthError");
    name({4, 9}, "invalidRequest");
    name({5, 103}, "cancelled");
    name({6}, "replaced");
    name({7, 13}, "notAllowed");
    name({8, 19}, "duplicate");
    name({10}, "bufferFull");
    name({11}, "messageTooBig");
    name({12}, "channelError");
    name({14, 92}, "disconnected");
    name({15, 18}, "protocolError");
    name({16}, "maxSenders");
    name({20, 21, 22}, "receiverApplicationError");
    name({23, 44}, "sslError");
    name({24, 25, 26}, "socketError");
    name({28, 29, 33}, "sessionError");
    name({30, 31, 32, 34}, "mediaError");
    name({40}, "authenticationError");
    name({50, 57, 58, 59}, "broadcastError");
    name({51, 52, 53, 54, 55, 56}, "keyExchangeError");
    name({60}, "guestModeError");
    name({80, 81, 82, 83, 84, 85, 86}, "remoteDisplayError");
    name({93}, "unsupportedFeature");
    return table;
  }();
  int64_t code = error->code();
  // Codes 0 and 91 give no type at all rather than "unknownCastError", so callers leave errorType
  // out for them.
  if (code == 0 || code == 91) return std::nullopt;
  auto type = types->find(code);
  // Example: code 42 finds "deviceAuthError", while code 27, which is not in the table, gives
  // "unknownCastError".
  return type == types->end() ? "unknownCastError" : type->second;
}

}  // namespace cast_bridge
