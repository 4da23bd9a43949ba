#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/URL.h"

namespace platform {

// What kind of shared experience an activity offers.
enum class GroupActivityActivityType { generic, watchTogether, listenTogether, createTogether, workoutTogether };

// What the system shows of an activity to the people in the call.
struct GroupActivityMetadata {
  GroupActivityActivityType type = GroupActivityActivityType::generic;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  // Opened on devices that do not have the application.
  std::optional<URL> fallbackURL;
  bool supportsContinuationOnTV = false;
  std::shared_ptr<CGImage> previewImage;
};

}  // namespace platform
