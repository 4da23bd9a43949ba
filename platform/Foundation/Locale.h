#pragma once

#include <string>

namespace platform {

// The user's locale, as far as the system asks for it: its identifier.
class Locale {
 public:
  // "en_US" until a device profile sets another.
  static std::string currentIdentifier();
  static void setCurrentIdentifier(std::string identifier);
};

}  // namespace platform
