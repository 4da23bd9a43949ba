#pragma once

#include <cstddef>

namespace platform {

// The script side of the JavaScript runtime (JavaScriptPrelude.js, embedded at build time): a
// function of (global, native) that installs the globals the bundle sees over the runtime's native
// functions and answers with the hooks the runtime calls back.
extern const char kJavaScriptPrelude[];
extern const size_t kJavaScriptPreludeSize;

}  // namespace platform
