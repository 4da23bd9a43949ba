/*
 * Keeps one process-wide session configuration provider behind a mutex. The installed provider is
 * copied under the lock and called outside it, so a provider may itself install another without
 * deadlocking. A missing provider, or one that returns none, falls back to the default
 * configuration.
 */
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"

#include <mutex>

namespace platform {
namespace {

struct InstalledProvider {
  std::mutex mutex;  // guards provider; never held while the provider runs
  URLSessionConfigurationProvider provider;
};

InstalledProvider& installed() {
  // Allocated once and never deleted, so the provider and mutex stay usable at exit.
  static auto* slot = new InstalledProvider();
  return *slot;
}

}  // namespace

void setURLSessionConfigurationProvider(URLSessionConfigurationProvider provider) {
  std::lock_guard lock(installed().mutex);
  installed().provider = std::move(provider);
}

URLSessionConfigurationPtr makeScriptHostSessionConfiguration() {
  URLSessionConfigurationProvider provider;
  {
    std::lock_guard lock(installed().mutex);
    provider = installed().provider;
  }
  URLSessionConfigurationPtr configuration = provider ? provider() : nullptr;
  return configuration ? configuration : URLSessionConfiguration::defaultSessionConfiguration();
}

}  // namespace platform
