#pragma once

#include <functional>

#include "platform/Foundation/URLSessionConfiguration.h"

namespace platform {

// Gives the configuration of each network session the script host makes; called on any thread.
using URLSessionConfigurationProvider = std::function<URLSessionConfigurationPtr()>;

// Installs the provider for every session the host makes from now on; none: the default configuration.
void setURLSessionConfigurationProvider(URLSessionConfigurationProvider provider);
// A configuration for a new session of the host: the provider's, else the default one.
URLSessionConfigurationPtr makeScriptHostSessionConfiguration();

}  // namespace platform
