#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Device/DeviceProfile.h"

namespace platform {

// Tries whether receivers answer, holding no dispatch thread while they do: the probes' connections
// are driven by one poll loop on a thread of its own, started by the first probe. A probe takes a
// TLS connection (checking the entry's certificate fingerprint, when it has one), opens the platform
// connection, pings, and succeeds when a heartbeat comes back before its time is up; the connection
// is closed either way. At most kMaxInFlight probes run at once, each holding a descriptor (and
// bringing a simulated receiver a handshake to do); the others wait their turn, their time counted
// from when they start. Safe from any thread.
class CastReceiverProbe {
 public:
  using Completion = std::function<void(bool answered)>;
  static constexpr size_t kMaxInFlight = 64;

  static CastReceiverProbe& shared();

  // completion runs once, on the loop's thread: it must be brief and must not wait.
  void probe(const DeviceProfile::CastReceiver& receiver, std::chrono::milliseconds timeout, Completion completion);

 private:
  struct Request;
  struct Running;

  CastReceiverProbe();
  void serve();
  // Starts waiting requests while fewer than kMaxInFlight run.
  void admit(std::vector<std::unique_ptr<Running>>& running);
  // Goes on with a probe as far as it can; answers whether it is over (its completion has run).
  static bool step(Running& probe);
  // Leaves the platform connection if it was opened, and tells how the probe went.
  static void finish(Running& probe, bool answered);

  const int wakeFd_;
  std::once_flag threadStarted_;
  std::mutex mutex_;  // guards waiting_; never held while calling out
  std::deque<Request> waiting_;
};

}  // namespace platform
