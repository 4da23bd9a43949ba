#pragma once

#include <string>

namespace platform {

// The App Store country of the user's account.
struct SKStorefront {
  std::string countryCode;  // ISO 3166-1 alpha-3, "USA"
  std::string identifier;
};

}  // namespace platform
