#include "platform/VideoSubscriberAccount/VSAccountProviderService.h"

#include "platform/Foundation/SharedSlot.h"

namespace platform {
namespace {

SharedSlot<VSAccountProviderService>& installedService() {
  static auto* slot = new SharedSlot<VSAccountProviderService>;
  return *slot;
}

}  // namespace

std::shared_ptr<VSAccountProviderService> VSAccountProviderService::installed() { return installedService().get(); }

void VSAccountProviderService::install(std::shared_ptr<VSAccountProviderService> service) { installedService().set(std::move(service)); }

}  // namespace platform
