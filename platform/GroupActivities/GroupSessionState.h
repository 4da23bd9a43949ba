#pragma once

#include <cstdint>

#include "platform/Foundation/Error.h"

namespace platform {

// Why a group session was invalidated.
inline constexpr char kGroupSessionErrorDomain[] = "GroupActivities.GroupSession";
inline constexpr int64_t kGroupSessionLeftError = 1;
inline constexpr int64_t kGroupSessionEndedError = 2;
inline constexpr int64_t kGroupSessionCallEndedError = 3;

// Where this device stands in a group session: offered and waiting, joined, or invalidated for good.
struct GroupSessionState {
  enum class Kind { waiting, joined, invalidated };

  Kind kind = Kind::waiting;
  ErrorPtr reason;  // why the session was invalidated; null in the other states

  static GroupSessionState invalidated(ErrorPtr reason) { return {Kind::invalidated, std::move(reason)}; }
  bool isInvalidated() const { return kind == Kind::invalidated; }
  bool operator==(const GroupSessionState& other) const {
    if (kind != other.kind || (reason == nullptr) != (other.reason == nullptr)) return false;
    return reason == nullptr || *reason == *other.reason;
  }
};

}  // namespace platform
