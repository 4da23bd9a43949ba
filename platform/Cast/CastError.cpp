/*
 * Builds errors in the cast domain, with the description stored under the localized-description
 * key, and maps numeric codes back to their names.
 */
#include "platform/Cast/CastError.h"

#include <map>

namespace platform {

ErrorPtr CastError::make(CastErrorCode code, const std::string& description) {
  // The code is stored as its int64 value.
  return Error::make(kCastErrorDomain, static_cast<int64_t>(code), Dictionary{{kNSLocalizedDescriptionKey, description}});
}

std::string CastError::enumDescription(int64_t code) {
  // The table follows CastErrorCode. Code 27 has no entry, so it falls through to the numeric form
  // like any code outside the enum.
  static const auto* names = new std::map<int64_t, std::string>{
      {0, "NoError"},
      {1, "NetworkError"},
      {2, "Timeout"},
      {3, "DeviceAuthenticationFailure"},
      {4, "InvalidRequest"},
      {5, "Cancelled"},
      {6, "Replaced"},
      {7, "NotAllowed"},
      {8, "DuplicateRequest"},
      {9, "InvalidState"},
      {10, "SendBufferFull"},
      {11, "MessageTooBig"},
      {12, "ChannelNotConnected"},
      {13, "DeviceNotConnected"},
      {14, "Disconnected"},
      {15, "ProtocolError"},
      {16, "MaxUsersConnected"},
      {17, "NetworkNotReachable"},
      {18, "InvalidResponse"},
      {19, "DuplicateSession"},
      {20, "ApplicationNotFound"},
      {21, "ApplicationNotRunning"},
      {22, "ApplicationLaunchRefused"},
      {23, "SSLError"},
      {24, "SocketError"},
      {25, "SocketConnectFailed"},
      {26, "SocketClosed"},
      {28, "SessionStartFailed"},
      {29, "SessionLost"},
      {30, "MediaLoadFailed"},
      {31, "MediaLoadCancelled"},
      {32, "InvalidPlayerState"},
      {33, "SessionDisconnected"},
      {34, "MediaNotFound"},
      {99, "Unknown"},
  };
  auto name = names->find(code);
  // For example, 2 gives CastErrorCodeTimeout, while 27 gives CastErrorCode(27) and 100 gives
  // CastErrorCode(100).
  if (name == names->end()) return "CastErrorCode(" + std::to_string(code) + ")";
  return "CastErrorCode" + name->second;
}

}  // namespace platform
