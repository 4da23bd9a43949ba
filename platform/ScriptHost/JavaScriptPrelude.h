#pragma once

namespace platform {

// The script side of the JavaScript runtime: a function of (global, native) that installs the
// globals the bundle sees (NativeModules, NativeEventEmitter, Promise, timers, console, fetch,
// UIManager, AppRegistry) over the runtime's native functions, and answers the hooks the runtime
// calls back.
extern const char kJavaScriptPrelude[];
// The file name errors inside the prelude carry.
extern const char kJavaScriptPreludeFileName[];

}  // namespace platform
