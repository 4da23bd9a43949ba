#pragma once

namespace cast_bridge {

// The fixed rejection messages of RNCastSender (the misspelling is what the script layer matches).
struct RNCastSenderErrorReason {
  static constexpr const char* kNoCastSession = "Unable to perform operation without a cast session";
  static constexpr const char* kNoRemoteMediaClient = "Unable to perform operation without a remote media session";
  static constexpr const char* kUnknownProblem = "Unknown problem ocurred";
};

}  // namespace cast_bridge
