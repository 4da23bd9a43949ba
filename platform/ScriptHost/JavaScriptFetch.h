#pragma once

#include <span>

#include "platform/ScriptHost/JavaScriptEngine.h"

namespace platform {

// fetch(URL, method, header fields, body or null, response callback, error callback) of the prelude,
// over the host's network session: answers a refusal or undefined, and later calls one callback.
std::span<const JavaScriptNativeEntry> javaScriptFetchNatives();

}  // namespace platform
