#pragma once

#include <cstdint>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

inline constexpr char kCastErrorDomain[] = "CastErrorDomain";

// The casting library's error codes.
enum class CastErrorCode : int64_t {
  noError = 0,
  networkError = 1,
  timeout = 2,
  deviceAuthenticationFailure = 3,
  invalidRequest = 4,
  cancelled = 5,
  replaced = 6,
  notAllowed = 7,
  duplicateRequest = 8,
  invalidState = 9,
  sendBufferFull = 10,
  messageTooBig = 11,
  channelNotConnected = 12,
  deviceNotConnected = 13,
  disconnected = 14,
  protocolError = 15,
  maxUsersConnected = 16,
  networkNotReachable = 17,
  invalidResponse = 18,
  duplicateSession = 19,
  applicationNotFound = 20,
  applicationNotRunning = 21,
  applicationLaunchRefused = 22,
  sslError = 23,
  socketError = 24,
  socketConnectFailed = 25,
  socketClosed = 26,
  sessionStartFailed = 28,
  sessionLost = 29,
  mediaLoadFailed = 30,
  mediaLoadCancelled = 31,
  invalidPlayerState = 32,
  sessionDisconnected = 33,
  mediaNotFound = 34,
  unknown = 99,
};

// Makes and names errors of the casting library's domain.
class CastError {
 public:
  // An error of the domain whose localized description is description.
  static ErrorPtr make(CastErrorCode code, const std::string& description);
  // The textual name of a code ("CastErrorCodeTimeout"); codes without a name give
  // "CastErrorCode(<number>)".
  static std::string enumDescription(int64_t code);
};

}  // namespace platform
