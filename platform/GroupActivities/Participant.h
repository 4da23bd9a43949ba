#pragma once

#include <string>

namespace platform {

// One person's device in a group session.
struct Participant {
  std::string id;
  bool operator==(const Participant&) const = default;
};

}  // namespace platform
