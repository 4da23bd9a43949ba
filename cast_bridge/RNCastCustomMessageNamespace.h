#pragma once

namespace cast_bridge {

// The namespace of the custom text messages between the script layer and the receiver application.
struct RNCastCustomMessageNamespace {
  static constexpr const char* kValue = "urn:x-cast:zindle";
};

}  // namespace cast_bridge
