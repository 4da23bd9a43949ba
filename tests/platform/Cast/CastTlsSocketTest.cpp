/*
 * Exercises the TLS socket and its listener over loopback. It covers messages in both directions
 * under a pinned certificate fingerprint, refusal of a wrong pin, failed connects, closing on an
 * oversized incoming frame, the bound and timeout on handshakes under way, and a local close that
 * gives no reason. Inbox gathers a socket's messages and close reason from its handlers under a
 * mutex, and lets the test wait on a condition. Server keeps every accepted socket and reads them
 * all into one shared inbox. RawPeer is a plain TCP client that holds a handshake open without
 * finishing it.
 */
#include "platform/Cast/CastTlsSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Cast/CastError.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// What one end of a connection received, filled on its reading queue; shared with the handlers,
// which may run after the test let go of it.
struct Inbox : std::enable_shared_from_this<Inbox> {
  std::mutex mutex;  // guards the fields below
  std::condition_variable changed;
  // Messages in the order the reading handler received them.
  std::vector<CastWireMessage> messages;
  // Set when the close handler runs. closeReason stays null when the close gave no reason.
  bool closed = false;
  ErrorPtr closeReason;

  // The handlers hold the inbox through shared_from_this, so the inbox must already be owned by a
  // shared_ptr. That is why the tests create inboxes with make_shared.
  void start(const std::shared_ptr<CastTlsSocket>& socket) {
    socket->start(
        [self = shared_from_this()](CastWireMessage message) {
          std::lock_guard lock(self->mutex);
          self->messages.push_back(std::move(message));
          self->changed.notify_all();
        },
        [self = shared_from_this()](ErrorPtr reason) {
          std::lock_guard lock(self->mutex);
          self->closed = true;
          self->closeReason = std::move(reason);
          self->changed.notify_all();
        });
  }
  // The condition is checked with the mutex held. The call returns false if the condition is still
  // unmet after the scaled 5 seconds.
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, test_support::scaledDeadline(5s), condition);
  }
};

// A listener whose accepted connections are kept and read into one inbox. What the accept handler
// touches is shared with it, as a handshake may finish while the server goes away.
struct Server {
  // Owned jointly by the Server and the accept handler, so the handler can still store a socket
  // after the Server is destroyed.
  struct Accepted {
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::mutex mutex;  // guards sockets
    std::condition_variable changed;
    std::vector<std::shared_ptr<CastTlsSocket>> sockets;
  };
  std::shared_ptr<Accepted> accepted = std::make_shared<Accepted>();
  // Points into accepted, which the Server keeps alive for as long as the reference is used.
  Inbox& inbox = *accepted->inbox;
  std::shared_ptr<CastTlsSocket::Listener> listener;

  Server() {
    // The handler holds its own copy of the shared_ptr rather than this, which would dangle once
    // the Server is gone.
    auto listening = CastTlsSocket::Listener::listen("Test receiver", [accepted = accepted](std::shared_ptr<CastTlsSocket> socket) {
      accepted->inbox->start(socket);
      std::lock_guard lock(accepted->mutex);
      accepted->sockets.push_back(std::move(socket));
      accepted->changed.notify_all();
    });
    // If the listener cannot start, constructing a Server throws, which fails the test that made
    // it.
    if (!listening) throw std::runtime_error(listening.error()->localizedDescription());
    listener = *listening;
  }
  // The listener is stopped first so no new socket arrives while the kept ones are being closed.
  ~Server() {
    listener->stop();
    std::lock_guard lock(accepted->mutex);
    for (auto& socket : accepted->sockets) socket->close();
  }
  std::shared_ptr<CastTlsSocket> firstAccepted() {
    std::unique_lock lock(accepted->mutex);
    // Returns nullptr if nothing was accepted within the scaled 5 seconds.
    accepted->changed.wait_for(lock, test_support::scaledDeadline(5s), [&] { return !accepted->sockets.empty(); });
    return accepted->sockets.empty() ? nullptr : accepted->sockets.front();
  }
};

// A plain TCP connection to a listener that never completes a TLS handshake.
class RawPeer {
 public:
  explicit RawPeer(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect throws, because no test can go on without the connection.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  }
  ~RawPeer() { ::close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // The result is deliberately ignored. MSG_NOSIGNAL stops a send on a connection the listener has
  // closed from raising SIGPIPE.
  void send(std::string_view bytes) { [[maybe_unused]] auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Whether the listener has closed the connection: a read finds the end of the stream or a reset.
  bool closedByListener(int timeoutMilliseconds = 0) {
    pollfd entry{fd_, POLLIN, 0};
    // With the default timeout of 0 this only looks and returns at once. No readable event means
    // the connection has not been closed yet.
    if (poll(&entry, 1, timeoutMilliseconds) <= 0) return false;
    char byte;
    // recv returns 0 at the end of the stream and a negative value on an error such as a reset.
    // Either counts as closed, while a received byte does not.
    return recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  const int fd_;
};

CastWireMessage message(std::string text) {
  return CastWireMessage::text("sender-0", "receiver-0", "urn:x-cast:zindle", std::move(text));
}

TEST(CastTlsSocketTest, FramesTravelBothWaysOverAPinnedConnection) {
  Server server;
  // Pins the listener's own fingerprint, and the connect gives up after 2 seconds.
  auto connected =
      CastTlsSocket::connect("127.0.0.1", server.listener->port(), server.listener->certificateFingerprint(), 2s);
  ASSERT_TRUE(connected) << connected.error()->localizedDescription();
  auto client = *connected;
  EXPECT_EQ(client->peerFingerprint(), server.listener->certificateFingerprint());
  EXPECT_EQ(server.listener->certificateFingerprint().size(), 64u);
  auto clientInboxHolder = std::make_shared<Inbox>();
  Inbox& clientInbox = *clientInboxHolder;
  clientInbox.start(client);

  // 60000 bytes stays under the 65536-byte frame limit but needs several TLS records, since one
  // record carries at most 16 KiB.
  std::string large(60000, 'x');
  ASSERT_TRUE(client->send(message("one")));
  ASSERT_TRUE(client->send(message(large)));
  ASSERT_TRUE(server.inbox.waitFor([&] { return server.inbox.messages.size() == 2; }));
  EXPECT_EQ(server.inbox.messages[0].payload, "one");
  EXPECT_EQ(server.inbox.messages[1].payload, large);

  auto peer = server.firstAccepted();
  ASSERT_TRUE(peer->send(message("answer")));
  ASSERT_TRUE(clientInbox.waitFor([&] { return clientInbox.messages.size() == 1; }));
  EXPECT_EQ(clientInbox.messages[0].payload, "answer");

  // The peer hanging up reaches the client as a closed socket with a reason.
  peer->close();
  ASSERT_TRUE(clientInbox.waitFor([&] { return clientInbox.closed; }));
  ASSERT_TRUE(clientInbox.closeReason);
  EXPECT_EQ(clientInbox.closeReason->code(), static_cast<int64_t>(CastErrorCode::socketClosed));
  // Once the socket has closed, send reports failure.
  EXPECT_FALSE(client->send(message("late")));
}

TEST(CastTlsSocketTest, ACertificateOtherThanThePinnedOneIsRefused) {
  Server server;
  // A pin of 64 zeros cannot match the listener's certificate, so the handshake is refused as an
  // SSL error.
  auto client = CastTlsSocket::connect("127.0.0.1", server.listener->port(), std::string(64, '0'), 2s);
  ASSERT_FALSE(client);
  ASSERT_TRUE(client.error());
  EXPECT_EQ(client.error()->code(), static_cast<int64_t>(CastErrorCode::sslError));
}

TEST(CastTlsSocketTest, NoListenerOrABadAddressFailsTheConnect) {
  int port;
  {
    Server gone;
    // Once the Server has gone out of scope, nothing listens on this port any more.
    port = gone.listener->port();
  }
  for (auto [address, port] : {std::pair<std::string, int>{"127.0.0.1", port}, {"not an address", 8009}, {"127.0.0.1", 0}}) {
    // Elsewhere an empty fingerprint connects without a pin, so each failure here comes from the
    // address or port.
    auto client = CastTlsSocket::connect(address, port, "", 1s);
    ASSERT_FALSE(client) << address;
    ASSERT_TRUE(client.error());
    EXPECT_EQ(client.error()->code(), static_cast<int64_t>(CastErrorCode::socketConnectFailed)) << address;
  }
}

TEST(CastTlsSocketTest, AnOversizedFrameFromThePeerClosesTheConnection) {
  Server server;
  auto connected = CastTlsSocket::connect("127.0.0.1", server.listener->port(), "", 2s);
  ASSERT_TRUE(connected);
  auto client = *connected;
  auto clientInboxHolder = std::make_shared<Inbox>();
  Inbox& clientInbox = *clientInboxHolder;
  clientInbox.start(client);
  auto peer = server.firstAccepted();
  // sendBytes puts raw bytes on the wire without encoding them. The prefix announces 0x7fffffff
  // bytes, far past the limit, so the client closes without waiting for a body.
  ASSERT_TRUE(peer->sendBytes(std::string("\x7f\xff\xff\xff", 4)));
  ASSERT_TRUE(clientInbox.waitFor([&] { return clientInbox.closed; }));
  ASSERT_TRUE(clientInbox.closeReason);
  EXPECT_EQ(clientInbox.closeReason->code(), static_cast<int64_t>(CastErrorCode::messageTooBig));
}

TEST(CastTlsSocketTest, HandshakesThatDoNotFinishAreBoundedAndGivenUp) {
  Server server;
  const int port = server.listener->port();
  // The first sends the header of a record, then a byte now and then, as if its hello were slow to come.
  std::vector<std::unique_ptr<RawPeer>> stalled;
  stalled.push_back(std::make_unique<RawPeer>(port));
  // A TLS handshake record header announcing a 0x4000-byte body that never fully arrives.
  stalled.front()->send(std::string("\x16\x03\x01\x40\x00", 5));
  // Fills every handshake slot, so the next connection has no slot left.
  while (stalled.size() < CastTlsSocket::Listener::kMaxHandshakesUnderWay) {
    stalled.push_back(std::make_unique<RawPeer>(port));
  }
  RawPeer beyond(port);
  const auto deadline = std::chrono::steady_clock::now() + test_support::scaledDeadline(CastTlsSocket::Listener::kHandshakeTimeout + 5s);
  // The connection beyond the bound is closed within the scaled 5 seconds, while the handshakes
  // already under way are kept.
  ASSERT_TRUE(beyond.closedByListener(static_cast<int>(test_support::scaledDeadline(5s).count())));
  for (auto& peer : stalled) EXPECT_FALSE(peer->closedByListener()) << "the handshakes under way go on";

  std::vector<bool> closed(stalled.size(), false);
  while (std::count(closed.begin(), closed.end(), false) > 0 && std::chrono::steady_clock::now() < deadline) {
    // A zero byte each round keeps the first peer slowly sending. It must still be closed by the
    // deadline, which shows the handshake timeout covers the whole handshake and not only idle
    // time.
    stalled.front()->send(std::string(1, '\0'));
    for (size_t i = 0; i < stalled.size(); ++i) closed[i] = closed[i] || stalled[i]->closedByListener();
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(std::count(closed.begin(), closed.end(), true), static_cast<long>(stalled.size()))
      << "each is given up, the slow one included";
  // With every stalled handshake given up, the slots are free again.
  EXPECT_TRUE(CastTlsSocket::connect("127.0.0.1", port, "", 2s)) << "a handshake that finishes is taken again";
}

TEST(CastTlsSocketTest, ClosingLocallyEndsReadingWithoutAReason) {
  Server server;
  auto connected = CastTlsSocket::connect("127.0.0.1", server.listener->port(), "", 2s);
  ASSERT_TRUE(connected);
  auto client = *connected;
  auto clientInboxHolder = std::make_shared<Inbox>();
  Inbox& clientInbox = *clientInboxHolder;
  clientInbox.start(client);
  client->close();
  ASSERT_TRUE(clientInbox.waitFor([&] { return clientInbox.closed; }));
  // A close made on this side reports a null reason, unlike a close by the peer.
  EXPECT_FALSE(clientInbox.closeReason);
}

}  // namespace
