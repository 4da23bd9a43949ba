/*
 * Keeps process-wide simulation state for ad-network attribution: an atomic count of
 * registrations, and a mutex-guarded record of accepted conversion values with an optional forced
 * failure. updatePostbackConversionValue decides under the lock and calls the completion
 * afterwards on a global queue.
 */
#include "platform/StoreKit/SKAdNetwork.h"

#include <atomic>
#include <mutex>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {
namespace {

std::atomic<int> registrations{0};

struct ConversionValues {
  std::mutex mutex;  // guards the fields below; never held while calling out
  std::vector<int64_t> taken;
  ErrorPtr failure;
};

ConversionValues& conversion() {
  // Allocated once and never deleted, so it stays usable by calls made while static objects are
  // destroyed.
  static auto* instance = new ConversionValues;
  return *instance;
}

}  // namespace

void SKAdNetwork::registerAppForAdNetworkAttribution() { registrations.fetch_add(1); }

int SKAdNetwork::registrationCount() { return registrations.load(); }

void SKAdNetwork::updatePostbackConversionValue(int64_t value, std::function<void(ErrorPtr)> completion) {
  ErrorPtr error;
  {
    std::lock_guard lock(conversion().mutex);
    // Range is checked first, so an out-of-range value reports the range error even while a
    // failure is set. A refused value is never recorded.
    if (value < 0 || value > 63) {
      error = Error::make(kErrorDomain, kInvalidConversionValue);
    } else if (conversion().failure) {
      error = conversion().failure;
    } else {
      conversion().taken.push_back(value);
    }
  }
  if (completion) DispatchQueue::global()->async([error, completion = std::move(completion)] { completion(error); });
}

std::vector<int64_t> SKAdNetwork::conversionValues() {
  std::lock_guard lock(conversion().mutex);
  return conversion().taken;
}

void SKAdNetwork::setConversionValueUpdateError(ErrorPtr error) {
  std::lock_guard lock(conversion().mutex);
  conversion().failure = std::move(error);
}

void SKAdNetwork::resetConversionValues() {
  std::lock_guard lock(conversion().mutex);
  conversion().taken.clear();
  conversion().failure = nullptr;
}

}  // namespace platform
