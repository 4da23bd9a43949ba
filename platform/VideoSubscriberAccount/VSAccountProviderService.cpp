/*
 * Keeps one process-wide slot for the provider service: install replaces its content and installed
 * reads it, so each manager call sees the service set most recently.
 */
#include "platform/VideoSubscriberAccount/VSAccountProviderService.h"

#include "platform/Foundation/SharedSlot.h"

namespace platform {
namespace {

SharedSlot<VSAccountProviderService>& installedProviderService() {
  // Never freed, so the slot outlives static destruction.
  static auto* slot = new SharedSlot<VSAccountProviderService>;
  return *slot;
}

}  // namespace

std::shared_ptr<VSAccountProviderService> VSAccountProviderService::installed() { return installedProviderService().get(); }

void VSAccountProviderService::install(std::shared_ptr<VSAccountProviderService> service) { installedProviderService().set(std::move(service)); }

}  // namespace platform
