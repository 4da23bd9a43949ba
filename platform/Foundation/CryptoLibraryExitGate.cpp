#include "platform/Foundation/CryptoLibraryExitGate.h"

#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr auto kDrainLimit = std::chrono::seconds(2);

struct GateState {
  std::mutex mutex;
  std::condition_variable drained;
  int inside = 0;
  bool closed = false;
};

// Never destroyed: passes are taken until the very end of the process.
GateState& gate() {
  static auto* state = new GateState;
  return *state;
}

void closeAtExit() {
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

bool CryptoLibraryExitGate::install() {
  static const bool installed = [] {
    // The library's own exit handler would free its state before the gate has closed.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    gate();
    return std::atexit(closeAtExit) == 0;
  }();
  return installed;
}

}  // namespace platform
