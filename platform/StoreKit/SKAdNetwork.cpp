#include "platform/StoreKit/SKAdNetwork.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> registrations{0};

}  // namespace

void SKAdNetwork::registerAppForAdNetworkAttribution() { registrations.fetch_add(1); }

int SKAdNetwork::registrationCount() { return registrations.load(); }

}  // namespace platform
