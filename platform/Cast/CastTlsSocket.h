#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/Cast/CastFrameDecoder.h"
#include "platform/Cast/CastWireMessage.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"

namespace platform {

// One TLS connection that carries cast frames, as a sender or as a receiver. Reading runs on a
// queue of its own; sending may come from any thread. The one wrapper of the TLS library.
class CastTlsSocket : public std::enable_shared_from_this<CastTlsSocket> {
 public:
  using MessageHandler = std::function<void(CastWireMessage)>;
  using CloseHandler = std::function<void(ErrorPtr)>;
  class Listener;
  class NonBlockingConnection;

  // Connects to address:port and completes the TLS handshake, blocking the caller up to timeout.
  // With a pinned fingerprint (lower-case hex SHA-256 of the peer's certificate), any other
  // certificate fails the connection with an SSL error.
  static Result<std::shared_ptr<CastTlsSocket>> connect(const std::string& address, int port,
                                                        const std::string& pinnedFingerprint,
                                                        std::chrono::milliseconds timeout);

  ~CastTlsSocket();
  CastTlsSocket(const CastTlsSocket&) = delete;
  CastTlsSocket& operator=(const CastTlsSocket&) = delete;

  // Starts reading: each well-formed message goes to onMessage in order; when the stream ends (the
  // peer closed it, a read failed, a frame was too long, nothing came for idleTimeout when one is
  // given, or close() was called) onClose runs once, with no error after close(). Both run on the
  // socket's reading queue.
  void start(MessageHandler onMessage, CloseHandler onClose,
             std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
  // Sends one frame; fails when the message is too long, the socket is closed or the write fails.
  Result<void> send(const CastWireMessage& message);
  // Writes bytes as they are, for a simulated peer that sends a broken frame.
  Result<void> sendBytes(std::string_view bytes);
  // Ends the connection. Safe from any thread, any number of times.
  void close();
  bool isClosed() const { return closed_.load(); }

  // The peer certificate's SHA-256 in lower-case hex; empty when the peer showed none.
  const std::string& peerFingerprint() const { return peerFingerprint_; }

 private:
  struct Tls;
  CastTlsSocket(int fd, std::unique_ptr<Tls> tls, std::string peerFingerprint);
  void readLoop(const MessageHandler& onMessage, const CloseHandler& onClose, int idleTimeoutMilliseconds);
  enum class Wait { ready, timedOut, closed };
  // Waits for events on the socket or the wake-up descriptor (-1: with no time limit).
  Wait wait(short events, int timeoutMilliseconds);
  bool waitFor(short events, int timeoutMilliseconds) { return wait(events, timeoutMilliseconds) == Wait::ready; }

  const int fd_;
  const int wakeFd_;
  const std::unique_ptr<Tls> tls_;
  const std::string peerFingerprint_;
  std::shared_ptr<DispatchQueue> readQueue_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> started_{false};
  std::mutex tlsMutex_;    // guards the TLS session: held around each TLS call, never while waiting
  std::mutex writeMutex_;  // keeps one frame's write whole against another writer
};

// A sender's connection for the caller's own poll loop, for short exchanges with many receivers at
// once that would otherwise hold a waiting thread each. Nothing in it blocks: it starts connecting
// when made, and each advance goes as far as the socket allows now (the connection, the handshake
// with the fingerprint check of connect, writing what was sent, reading) and answers the poll events
// to wait for next. One thread at a time; closed when destroyed.
class CastTlsSocket::NonBlockingConnection {
 public:
  static Result<std::unique_ptr<NonBlockingConnection>> connect(const std::string& address, int port,
                                                                const std::string& pinnedFingerprint);
  ~NonBlockingConnection();
  NonBlockingConnection(const NonBlockingConnection&) = delete;
  NonBlockingConnection& operator=(const NonBlockingConnection&) = delete;

  int fd() const { return fd_; }
  // Whether the handshake is done.
  bool isOpen() const { return stage_ == Stage::open; }
  // Queues one frame, written by the following advances once the handshake is done.
  Result<void> send(const CastWireMessage& message);
  // Each whole message read goes to onMessage. Answers the poll events to wait for, or the failure
  // that ended the connection (the peer closing it included).
  Result<short> advance(const MessageHandler& onMessage);

 private:
  enum class Stage { connecting, handshaking, open };
  NonBlockingConnection(int fd, std::string address, int port, std::string pinnedFingerprint);
  Result<short> handshake();
  Result<short> exchange(const MessageHandler& onMessage);

  const int fd_;
  const std::string address_;
  const int port_;
  const std::string pinnedFingerprint_;
  Stage stage_ = Stage::connecting;
  std::unique_ptr<Tls> tls_;
  std::deque<std::string> outgoing_;  // whole frames; the front one may be partly written
  CastFrameDecoder decoder_;
};

// Accepts TLS connections on 127.0.0.1 with a self-signed certificate made when it starts. Each
// handshake holds a thread, so a connection that comes while kMaxHandshakesUnderWay are under way is
// closed at once, and a handshake not done within kHandshakeTimeout is given up.
class CastTlsSocket::Listener : public std::enable_shared_from_this<CastTlsSocket::Listener> {
 public:
  using AcceptHandler = std::function<void(std::shared_ptr<CastTlsSocket>)>;
  static constexpr size_t kMaxHandshakesUnderWay = 16;
  static constexpr std::chrono::seconds kHandshakeTimeout{5};

  // Listens on port, or on an ephemeral one for 0; onAccept gets each connection once its handshake
  // is done (on a dispatch thread), not yet started.
  static Result<std::shared_ptr<Listener>> listen(const std::string& commonName, AcceptHandler onAccept,
                                                  int port = 0);

  ~Listener();
  int port() const { return port_; }
  const std::string& certificateFingerprint() const { return fingerprint_; }
  // Stops accepting and ends handshakes under way, returning once none is left; connections
  // already handed over stay open.
  void stop();

 private:
  struct Identity;
  Listener(int fd, int port, std::unique_ptr<Identity> identity, AcceptHandler onAccept);
  void acceptLoop();
  void handshake(int fd);

  const int fd_;
  const int wakeFd_;
  const int port_;
  const std::unique_ptr<Identity> identity_;
  const AcceptHandler onAccept_;
  std::string fingerprint_;
  std::shared_ptr<DispatchQueue> acceptQueue_;
  std::atomic<bool> stopped_{false};
  std::mutex handshakesMutex_;  // guards handshaking_; never held while calling out
  std::condition_variable handshakesEnded_;
  std::set<int> handshaking_;  // descriptors whose handshake is under way
};

}  // namespace platform
