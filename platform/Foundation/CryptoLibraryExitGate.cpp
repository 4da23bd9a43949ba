#include "platform/Foundation/CryptoLibraryExitGate.h"

#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr auto kDrainLimit = std::chrono::seconds(2);

struct GateState {
  std::mutex mutex;
  std::condition_variable drained;
  int inside = 0;
  bool closed = false;
  std::vector<const void*> abandoned;
};

// Never destroyed: passes are taken until the very end of the process.
GateState& gate() {
  static auto* state = new GateState;
  return *state;
}

// Runs among the program's own finalisers, after the exit handlers (the leak check included) and
// before the shared libraries, the TLS library among them, are finalised.
__attribute__((destructor)) void closeBeforeLibrariesAreFinalised() {
  auto& state = gate();
  std::unique_lock lock(state.mutex);
  state.closed = true;
  state.drained.wait_for(lock, kDrainLimit, [&] { return state.inside == 0; });
}

}  // namespace

CryptoLibraryExitGate::Pass::Pass() {
  auto& state = gate();
  std::lock_guard lock(state.mutex);
  admitted_ = !state.closed;
  if (admitted_) ++state.inside;
}

CryptoLibraryExitGate::Pass::~Pass() {
  if (!admitted_) return;
  auto& state = gate();
  std::lock_guard lock(state.mutex);
  if (--state.inside == 0) state.drained.notify_all();
}

void CryptoLibraryExitGate::abandon(const void* object) {
  auto& state = gate();
  std::lock_guard lock(state.mutex);
  state.abandoned.push_back(object);
}

bool CryptoLibraryExitGate::install() {
  static const bool installed = [] {
    // The library's own exit handler would free its state before the gate has closed.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    gate();
    return true;
  }();
  return installed;
}

}  // namespace platform
