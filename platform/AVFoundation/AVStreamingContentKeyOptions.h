#pragma once

#include <optional>

#include "platform/Foundation/Value.h"

namespace platform {

// Option of the key request data calls: true asks for a key that may be persisted.
inline constexpr char kAVAssetResourceLoadingRequestStreamingContentKeyRequestRequiresPersistentKey[] =
    "AVAssetResourceLoadingRequestStreamingContentKeyRequestRequiresPersistentKey";

// Whether options ask for a persistable key.
inline bool requiresPersistentKey(const std::optional<Dictionary>& options) {
  if (!options) return false;
  const Value* value = options->find(kAVAssetResourceLoadingRequestStreamingContentKeyRequestRequiresPersistentKey);
  return value && value->isBool() && value->asBool();
}

}  // namespace platform
