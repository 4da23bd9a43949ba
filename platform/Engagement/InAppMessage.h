#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace platform {

// A message the engagement service shows inside the app.
struct InAppMessage {
  std::string identifier;
  std::string message;
  std::optional<URL> imageURL;  // a local file the client downloaded
  Dictionary extras;
};

}  // namespace platform
