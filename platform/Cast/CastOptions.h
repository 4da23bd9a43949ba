#pragma once

#include "platform/Cast/DiscoveryCriteria.h"

namespace platform {

// What the shared context is made from.
struct CastOptions {
  explicit CastOptions(DiscoveryCriteria criteria) : discoveryCriteria(std::move(criteria)) {}
  DiscoveryCriteria discoveryCriteria;
};

}  // namespace platform
