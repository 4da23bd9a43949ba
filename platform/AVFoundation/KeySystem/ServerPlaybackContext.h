#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Data.h"

namespace platform {

// What the simulated key system puts in key request data (the SPC): the certificate and title it is
// for, whether a persistable key is wanted, and the nonce that binds the licence to this request.
struct ServerPlaybackContext {
  Data certificateHash;
  std::string contentId;
  Data nonce;
  bool persistentKeyRequested = false;

  Data serialize() const;
  // The context these bytes carry, or none when they are not key request data.
  static std::optional<ServerPlaybackContext> parse(const Data& bytes);
};

}  // namespace platform
