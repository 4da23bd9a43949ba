/*
 * Checks whether receivers answer, on one detached thread that polls up to kMaxInFlight
 * non-blocking connections at once. probe queues a request under the mutex and writes the eventfd
 * to wake the thread. admit turns queued requests into running probes, each of which sends CONNECT
 * and PING to the platform receiver. Every pass polls the eventfd plus each connection, steps the
 * ready probes and expires those past their deadline. A heartbeat means success; a failed
 * connection, a failed send or a passed deadline means false, and each completion runs once on the
 * probe thread.
 */
#include "platform/Cast/CastReceiverProbe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastTlsSocket.h"

namespace platform {
namespace {

Result<void> sendToPlatform(CastTlsSocket::NonBlockingConnection& connection, const char* space, const char* payload) {
  return connection.send(
      CastWireMessage::text(CastNamespace::kPlatformSenderId, CastNamespace::kPlatformReceiverId, space, payload));
}

}  // namespace

struct CastReceiverProbe::Request {
  DeviceProfile::CastReceiver receiver;
  std::chrono::milliseconds timeout;
  Completion completion;
};

struct CastReceiverProbe::Running {
  std::unique_ptr<CastTlsSocket::NonBlockingConnection> connection;
  std::chrono::steady_clock::time_point deadline;
  Completion completion;
  short events = POLLOUT;  // what it waits for: at first, the connection to be made
};

CastReceiverProbe::CastReceiverProbe() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CastReceiverProbe& CastReceiverProbe::shared() {
  // Never destroyed: its thread serves until the process exits.
  static auto* instance = new CastReceiverProbe();
  return *instance;
}

void CastReceiverProbe::probe(const DeviceProfile::CastReceiver& receiver, std::chrono::milliseconds timeout,
                              Completion completion) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({receiver, timeout, std::move(completion)});
  }
  std::call_once(threadStarted_, [this] { std::thread([this] { serve(); }).detach(); });
  uint64_t one = 1;
  [[maybe_unused]] auto ignored = write(wakeFd_, &one, sizeof one);
}

void CastReceiverProbe::serve() {
  std::vector<std::unique_ptr<Running>> running;
  std::vector<pollfd> entries;
  for (;;) {
    admit(running);
    // Slot 0 is always the eventfd, so running probe i sits at entry i+1.
    entries.assign(1, pollfd{wakeFd_, POLLIN, 0});
    auto nearest = std::chrono::steady_clock::time_point::max();
    for (const auto& probe : running) {
      entries.push_back({probe->connection->fd(), probe->events, 0});
      nearest = std::min(nearest, probe->deadline);
    }
    int timeout = -1;
    if (!running.empty()) {
      // Rounded up so the poll does not wake just before the nearest deadline. A deadline that has
      // already passed gives 0, which makes the poll non-blocking.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    if (poll(entries.data(), entries.size(), timeout) < 0) continue;  // interrupted
    if (entries[0].revents != 0) {
      uint64_t count;
      [[maybe_unused]] auto ignored = read(wakeFd_, &count, sizeof count);
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Running>> goingOn;
    for (size_t index = 0; index < running.size(); ++index) {
      Running& probe = *running[index];
      // A ready probe that finished is dropped. Any other probe is still checked against its
      // deadline, so a probe that keeps making progress cannot outlive it.
      if (entries[index + 1].revents != 0 && step(probe)) continue;
      if (now >= probe.deadline) {
        finish(probe, false);
        continue;
      }
      goingOn.push_back(std::move(running[index]));
    }
    running = std::move(goingOn);
  }
}

void CastReceiverProbe::admit(std::vector<std::unique_ptr<Running>>& running) {
  // Requests beyond kMaxInFlight stay queued until a running probe ends.
  while (running.size() < kMaxInFlight) {
    Request request;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return;
      request = std::move(waiting_.front());
      waiting_.pop_front();
    }
    const auto& receiver = request.receiver;
    auto connection = CastTlsSocket::NonBlockingConnection::connect(receiver.address, receiver.port,
                                                                   receiver.certificateFingerprint);
    // Queued until the handshake is done.
    if (!connection || !sendToPlatform(**connection, CastNamespace::kConnection, R"({"type":"CONNECT"})") ||
        !sendToPlatform(**connection, CastNamespace::kHeartbeat, R"({"type":"PING"})")) {
      request.completion(false);
      continue;
    }
    // The deadline counts from admission, not from the probe call, so time spent queued is not
    // charged against the timeout.
    auto deadline = std::chrono::steady_clock::now() + request.timeout;
    running.push_back(std::make_unique<Running>(Running{std::move(*connection), deadline, std::move(request.completion)}));
  }
}

bool CastReceiverProbe::step(Running& probe) {
  bool heard = false;
  auto awaited = probe.connection->advance([&heard](CastWireMessage message) {
    if (message.namespaceName == CastNamespace::kHeartbeat) heard = true;
  });
  // If advance returns nothing, the probe ends unanswered, unless a heartbeat arrived during that
  // same call.
  if (heard || !awaited) {
    finish(probe, heard);
    return true;
  }
  // Otherwise the next poll waits for the events that advance asked for.
  probe.events = *awaited;
  return false;
}

void CastReceiverProbe::finish(Running& probe, bool answered) {
  // Leaves the platform connection as a sender does, when it was opened.
  if (probe.connection->isOpen() &&
      sendToPlatform(*probe.connection, CastNamespace::kConnection, R"({"type":"CLOSE"})")) {
    // One more advance pushes out the CLOSE just queued; any messages it yields are ignored, and
    // then the completion runs.
    [[maybe_unused]] auto ignored = probe.connection->advance([](CastWireMessage) {});
  }
  probe.completion(answered);
}

}  // namespace platform
