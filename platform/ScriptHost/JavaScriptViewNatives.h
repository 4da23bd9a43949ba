#pragma once

#include <span>

#include "platform/ScriptHost/JavaScriptEngine.h"

namespace platform {

// The view operations the prelude's UIManager calls: createView, updateView, setFrame, addChild,
// removeView and viewManagerConfig, each handed to the host.
std::span<const JavaScriptNativeEntry> javaScriptViewNatives();

}  // namespace platform
