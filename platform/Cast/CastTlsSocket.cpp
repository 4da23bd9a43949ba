/*
 * Carries framed messages over TLS, out to receivers and in from local peers through a loopback
 * listener. A blocking client connect does the TCP connect, the handshake and the fingerprint pin
 * in turn. start then runs a read loop on its own queue, which decodes frames into onMessage until
 * an error, an idle time-out or close, and then calls onClose once. Sends take writeMutex_ and
 * then tlsMutex_, which the reader also takes around each SSL_read, so one SSL object serves both
 * threads. NonBlockingConnection instead moves through connecting, handshaking and open one
 * advance at a time, answering which poll events to wait for. Every TLS call runs under a
 * CryptoLibraryExitGate pass and gives up when the pass is refused.
 */
#include "platform/Cast/CastTlsSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Cast/CastError.h"
#include "platform/Cast/CastFrameDecoder.h"
#include "platform/Cast/CastMessageCodec.h"
#include "platform/Dispatch/DispatchWorkerPool.h"
#include "platform/Foundation/CryptoLibraryExitGate.h"
#include "platform/Foundation/Log.h"

namespace platform {
namespace {

// Runs during static initialisation, so the gate is installed before any function here asks for a
// pass.
[[maybe_unused]] const bool kExitGateInstalledForTls = CryptoLibraryExitGate::install();

constexpr std::chrono::milliseconds kHandshakeTimeout = CastTlsSocket::Listener::kHandshakeTimeout;
// Each wait for a blocked write gets this long; when a wait runs out, sendBytes closes the socket.
constexpr int kWriteTimeoutMilliseconds = 5000;

// Takes the oldest queued TLS error, then clears the rest of the queue, so the next failure starts
// from an empty queue.
std::string tlsErrorText() {
  CryptoLibraryExitGate::Pass pass;
  if (!pass) return "the process is exiting";
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Lowercase hex of the SHA-256 digest, two characters per byte, so a byte 0x3a becomes "3a" and
// the whole text is 64 characters long. A null certificate or a failed digest gives an empty
// string.
std::string fingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0xF];
  }
  return text;
}

// The TLS library writes with plain write(), so a peer that hung up would raise SIGPIPE and end the
// process; the failed write is reported as an error instead.
void ignoreBrokenPipes() {
  // The function-local static makes the signal change happen once, even when threads race to set
  // it.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

ErrorPtr connectFailure(const std::string& address, int port, int reason) {
  return CastError::make(CastErrorCode::socketConnectFailed,
                         "Cannot connect to " + address + ":" + std::to_string(port) + ": " + std::strerror(reason));
}

bool setNonBlocking(int fd) {
  // Every socket made here passes through this function, or is accepted from a listener that did,
  // so SIGPIPE is ignored before the TLS library writes to it.
  ignoreBrokenPipes(); return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

// Waits on the given descriptors, telling the dispatch pool that this thread is blocked.
int blockingPoll(pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  // Only pool workers bracket the wait with blockingBegin and blockingEnd; a poll interrupted by a
  // signal is retried.
  bool onPool = isDispatchWorkerThread();
  if (onPool) DispatchWorkerPool::shared().blockingBegin();
  int ready;
  do {
    ready = poll(fds, count, timeoutMilliseconds);
  } while (ready < 0 && errno == EINTR);
  if (onPool) DispatchWorkerPool::shared().blockingEnd();
  return ready;
}

// Drives a handshake step (connect or accept) on a non-blocking socket until done or timed out. The
// time limit is for the whole handshake, so a peer that sends a byte now and then cannot stretch it.
bool completeHandshake(SSL* ssl, int fd, int (*step)(SSL*)) {
  // For example, once 4900 ms of a 5000 ms limit have passed, the next poll waits at most 100 ms.
  const auto deadline = std::chrono::steady_clock::now() + kHandshakeTimeout;
  for (;;) {
    int reason;
    {
      // The pass is held only around the TLS call, never across the poll.
      CryptoLibraryExitGate::Pass pass;
      if (!pass) return false;
      int result = step(ssl);
      if (result == 1) return true;
      reason = SSL_get_error(ssl, result);
    }
    short events;
    if (reason == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (reason == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      // Any other code, such as a protocol failure or a closed socket, ends the handshake at once.
      return false;
    }
    // Rounded up, so a remainder below a millisecond still gets one poll instead of ending the
    // handshake early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, events, 0};
    if (left.count() <= 0 || blockingPoll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
  }
}

// A TLS session over fd, into ssl; false when the process is exiting.
bool makeSession(SSL*& ssl, SSL_CTX* context, int fd) {
  CryptoLibraryExitGate::Pass pass;
  if (!pass) return false;
  ssl = SSL_new(context);
  // If SSL_set_fd fails, ssl stays set, and the caller's Tls frees it.
  return ssl && SSL_set_fd(ssl, fd) == 1;
}

std::string fingerprintOfPeer(SSL* ssl) {
  CryptoLibraryExitGate::Pass pass;
  if (!pass) return {};
  // The get1 call hands this function a reference, which it frees below. A peer without a
  // certificate gives null, and so an empty fingerprint.
  X509* certificate = SSL_get1_peer_certificate(ssl);
  std::string fingerprint = fingerprintOf(certificate);
  X509_free(certificate);
  return fingerprint;
}

// A non-blocking socket connecting to address:port (the connection may still be under way), or why
// none could be made.
Result<int> startConnecting(const std::string& address, int port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  // Only a numeric IPv4 address parses; a host name, or a port outside 1..65535, is reported as a
  // bad address before any socket is made.
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    return CastError::make(CastErrorCode::socketConnectFailed,
                           "Bad receiver address " + address + ":" + std::to_string(port));
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !setNonBlocking(fd)) {
    if (fd >= 0) ::close(fd);
    return CastError::make(CastErrorCode::socketError, std::string("Cannot open a socket: ") + std::strerror(errno));
  }
  // EINPROGRESS is the usual answer for a non-blocking connect; the outcome is read later, once
  // the socket turns writable.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
    int reason = errno;
    ::close(fd);
    return connectFailure(address, port, reason);
  }
  return fd;
}

// The outcome of a connection under way that the socket reports writable: 0 or the errno.
int connectError(int fd) {
  int socketError = 0;
  socklen_t length = sizeof socketError;
  // SO_ERROR holds the deferred connect result, e.g. ECONNREFUSED, and 0 once connected.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0) return errno;
  return socketError;
}

void setNoDelay(int fd) {
  int noDelay = 1;
  // Turns off Nagle's batching so each frame goes out at once; a failure to set it is ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

ErrorPtr handshakeFailure(const std::string& address) {
  return CastError::make(CastErrorCode::sslError, "TLS handshake with " + address + " failed: " + tlsErrorText());
}

// The fingerprint of the certificate the peer showed, or the failure when it is not the pinned one.
Result<std::string> checkedPeerFingerprint(SSL* ssl, const std::string& address, const std::string& pinnedFingerprint) {
  std::string fingerprint = fingerprintOfPeer(ssl);
  // Without a pin, any certificate is accepted and its fingerprint kept; with a pin, the peer's
  // fingerprint must match it exactly as lowercase hex.
  if (!pinnedFingerprint.empty() && fingerprint != pinnedFingerprint) {
    return CastError::make(CastErrorCode::sslError, "The receiver at " + address + " showed an unexpected certificate");
  }
  return fingerprint;
}

// Why a read that gave no bytes (its TLS failure code) ended the stream; none when it only has to
// wait for more.
ErrorPtr readFailure(int failure) {
  // The two want codes mean the read must wait, not that the stream ended. A clean close or a
  // system-level EOF is socketClosed; anything else is sslError, and only SSL_ERROR_SSL adds the
  // library's text.
  if (failure == SSL_ERROR_WANT_READ || failure == SSL_ERROR_WANT_WRITE) return nullptr;
  return CastError::make(failure == SSL_ERROR_ZERO_RETURN || failure == SSL_ERROR_SYSCALL ? CastErrorCode::socketClosed
                                                                                          : CastErrorCode::sslError,
                         failure == SSL_ERROR_SSL ? "TLS failure: " + tlsErrorText()
                                                  : std::string("The connection was closed by the peer"));
}

ErrorPtr processExiting() { return CastError::make(CastErrorCode::disconnected, "The process is exiting"); }

// The poll events a TLS call that must wait (its TLS failure code) waits for; 0 when it failed.
short eventsAwaited(int failure) {
  // For example WANT_READ gives POLLIN; every other code gives 0, which callers treat as a
  // failure.
  return failure == SSL_ERROR_WANT_READ ? POLLIN : failure == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
}

SSL_CTX* clientContext() {
  // Made once, never freed: sockets of the whole process share it.
  static SSL_CTX* context = [] {
    SSL_CTX* made = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
    // Receivers show self-signed certificates; the peer is checked by its pinned fingerprint.
    SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_mode(made, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A peer that hangs up without a closing alert has closed the connection all the same.
    SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return made;
  }();
  return context;
}

}  // namespace

struct CastTlsSocket::Tls {
  SSL* ssl = nullptr;
  // Frees the session under a pass; when the pass is refused, the SSL object goes to the gate's
  // abandon instead of being freed.
  ~Tls() {
    if (!ssl) return;
    CryptoLibraryExitGate::Pass pass;
    if (pass) {
      SSL_free(ssl);
    } else {
      CryptoLibraryExitGate::abandon(ssl);
    }
  }
};

struct CastTlsSocket::Listener::Identity {
  SSL_CTX* context = nullptr;
  ~Identity() {
    if (context) SSL_CTX_free(context);
  }
};

// The eventfd lets close wake a reader that is blocked in poll; readQueue_ runs only the read
// loop.
CastTlsSocket::CastTlsSocket(int fd, std::unique_ptr<Tls> tls, std::string peerFingerprint)
    : fd_(fd),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      tls_(std::move(tls)),
      peerFingerprint_(std::move(peerFingerprint)),
      readQueue_(DispatchQueue::make("CastTlsSocket.read")) {}

CastTlsSocket::~CastTlsSocket() {
  ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

Result<std::shared_ptr<CastTlsSocket>> CastTlsSocket::connect(const std::string& address, int port,
                                                              const std::string& pinnedFingerprint,
                                                              std::chrono::milliseconds timeout) {
  auto connecting = startConnecting(address, port);
  RETURN_IF_FAILED(connecting);
  const int fd = *connecting;
  // ETIMEDOUT stays in place when the poll times out or fails, so both are reported as a timed-out
  // connect.
  pollfd entry{fd, POLLOUT, 0};
  int socketError = ETIMEDOUT;
  if (blockingPoll(&entry, 1, static_cast<int>(timeout.count())) > 0) socketError = connectError(fd);
  if (socketError != 0) {
    ::close(fd);
    return connectFailure(address, port, socketError);
  }
  setNoDelay(fd);

  auto tls = std::make_unique<Tls>();
  // On either failure fd is closed here, and tls going out of scope frees any SSL object already
  // made.
  if (!makeSession(tls->ssl, clientContext(), fd) || !completeHandshake(tls->ssl, fd, SSL_connect)) {
    ::close(fd);
    return handshakeFailure(address);
  }
  auto fingerprint = checkedPeerFingerprint(tls->ssl, address, pinnedFingerprint);
  if (!fingerprint) {
    ::close(fd);
    return fingerprint.error();
  }
  return std::shared_ptr<CastTlsSocket>(new CastTlsSocket(fd, std::move(tls), std::move(*fingerprint)));
}

void CastTlsSocket::start(MessageHandler onMessage, CloseHandler onClose,
                          std::optional<std::chrono::milliseconds> idleTimeout) {
  // A second start throws, since two read loops on one socket would split its frames between them.
  if (started_.exchange(true)) throw std::logic_error("CastTlsSocket started twice");
  // No idle time-out becomes -1, which poll takes as waiting without limit.
  int idleTimeoutMilliseconds = idleTimeout ? static_cast<int>(idleTimeout->count()) : -1;
  // The lambda holds the socket strongly, so it lives until the read loop has returned and onClose
  // has run.
  readQueue_->async([self = shared_from_this(), onMessage = std::move(onMessage), onClose = std::move(onClose),
                     idleTimeoutMilliseconds] { self->readLoop(onMessage, onClose, idleTimeoutMilliseconds); });
}

CastTlsSocket::Wait CastTlsSocket::wait(short events, int timeoutMilliseconds) {
  pollfd entries[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
  int ready = blockingPoll(entries, 2, timeoutMilliseconds);
  if (ready == 0) return Wait::timedOut;
  // Only activity on the socket while still open counts as ready; a wake from the eventfd, closed_
  // already set, or a poll error all count as closed. Hang-up and error events on the socket count
  // as ready, so that SSL_read reports them.
  return ready > 0 && !closed_.load() && entries[0].revents != 0 ? Wait::ready : Wait::closed;
}

void CastTlsSocket::readLoop(const MessageHandler& onMessage, const CloseHandler& onClose, int idleTimeoutMilliseconds) {
  CastFrameDecoder decoder;
  ErrorPtr reason;
  char buffer[16 * 1024];
  while (!closed_.load() && !reason) {
    Wait waited = wait(POLLIN, idleTimeoutMilliseconds);
    // An idle time-out sets the reason; timedOut is not ready, so the break below then ends the
    // loop.
    if (waited == Wait::timedOut) {
      reason = CastError::make(CastErrorCode::timeout, "Nothing came from the peer for " +
                                                           std::to_string(idleTimeoutMilliseconds) + " ms");
    }
    if (waited != Wait::ready) break;
    // Reads everything the TLS session holds, then goes back to waiting.
    for (;;) {
      int count;
      int failure = SSL_ERROR_NONE;
      {
        std::lock_guard lock(tlsMutex_);
        CryptoLibraryExitGate::Pass pass;
        if (!pass) break;
        count = SSL_read(tls_->ssl, buffer, sizeof buffer);
        if (count <= 0) failure = SSL_get_error(tls_->ssl, count);
      }
      if (count > 0) {
        // append calls onMessage for each whole frame on this thread; a false answer is reported
        // as a frame that is too long.
        if (!decoder.append(std::string_view(buffer, static_cast<size_t>(count)), onMessage)) {
          reason = CastError::make(CastErrorCode::messageTooBig, "The peer sent a frame longer than allowed");
          break;
        }
        continue;
      }
      reason = readFailure(failure);
      break;
    }
  }
  // If close() set closed_ first, onClose gets no error for a close that was asked for; otherwise
  // it gets the reason found above, which may be none.
  bool closedHere = closed_.exchange(true);
  // Shuts both directions, so the peer sees the end too; fd stays open until the destructor.
  shutdown(fd_, SHUT_RDWR);
  onClose(closedHere ? nullptr : reason);
}

Result<void> CastTlsSocket::send(const CastWireMessage& message) {
  auto frame = CastMessageCodec::encodeFrame(message);
  if (!frame) return CastError::make(CastErrorCode::messageTooBig, "The message is longer than a frame allows");
  return sendBytes(*frame);
}

Result<void> CastTlsSocket::sendBytes(std::string_view bytes) {
  // writeMutex_ keeps one frame's bytes together when several threads send, while tlsMutex_ is
  // held only around each SSL_write, so the reader can run between attempts.
  std::lock_guard writeLock(writeMutex_);
  size_t written = 0;
  while (written < bytes.size()) {
    if (closed_.load()) return CastError::make(CastErrorCode::disconnected, "The connection is closed");
    int count;
    int failure = SSL_ERROR_NONE;
    {
      std::lock_guard lock(tlsMutex_);
      CryptoLibraryExitGate::Pass pass;
      if (!pass) return processExiting();
      count = SSL_write(tls_->ssl, bytes.data() + written, static_cast<int>(bytes.size() - written));
      if (count <= 0) failure = SSL_get_error(tls_->ssl, count);
    }
    // A write that must wait is tried again with the same remaining bytes once waitFor reports the
    // socket ready.
    if (count > 0) {
      written += static_cast<size_t>(count);
      continue;
    }
    short events = eventsAwaited(failure);
    // A hard failure, or a wait longer than kWriteTimeoutMilliseconds, closes the socket, which
    // also ends the read loop.
    if (events == 0 || !waitFor(events, kWriteTimeoutMilliseconds)) {
      close();
      return CastError::make(CastErrorCode::socketError, "Cannot write to the connection");
    }
  }
  return {};
}

void CastTlsSocket::close() {
  // Only the first call acts. shutdown ends the stream, and the eventfd write wakes a reader
  // blocked in wait, which then sees closed_ and stops.
  if (closed_.exchange(true)) return;
  shutdown(fd_, SHUT_RDWR);
  uint64_t one = 1;
  [[maybe_unused]] auto ignored = write(wakeFd_, &one, sizeof one);
}

// The non-blocking connection.

CastTlsSocket::NonBlockingConnection::NonBlockingConnection(int fd, std::string address, int port,
                                                            std::string pinnedFingerprint)
    : fd_(fd), address_(std::move(address)), port_(port), pinnedFingerprint_(std::move(pinnedFingerprint)) {}

CastTlsSocket::NonBlockingConnection::~NonBlockingConnection() {
  // The TLS session is released first, while fd is still open.
  tls_.reset();
  ::close(fd_);
}

// Only starts the TCP connect; the handshake and the pin check happen in later calls to advance.
Result<std::unique_ptr<CastTlsSocket::NonBlockingConnection>> CastTlsSocket::NonBlockingConnection::connect(
    const std::string& address, int port, const std::string& pinnedFingerprint) {
  auto connecting = startConnecting(address, port);
  RETURN_IF_FAILED(connecting);
  return std::unique_ptr<NonBlockingConnection>(
      new NonBlockingConnection(*connecting, address, port, pinnedFingerprint));
}

// Frames are only queued here; they go out in a later advance, once the handshake is done.
Result<void> CastTlsSocket::NonBlockingConnection::send(const CastWireMessage& message) {
  auto frame = CastMessageCodec::encodeFrame(message);
  if (!frame) return CastError::make(CastErrorCode::messageTooBig, "The message is longer than a frame allows");
  outgoing_.push_back(std::move(*frame));
  return {};
}

// Each call goes as far as it can and answers either an error or the poll events to wait for
// before calling again. Stages only move forward, so one call that finishes connecting also runs
// the handshake and the exchange.
Result<short> CastTlsSocket::NonBlockingConnection::advance(const MessageHandler& onMessage) {
  if (stage_ == Stage::connecting) {
    pollfd entry{fd_, POLLOUT, 0};
    // A zero-time poll with nothing ready means the connect is still under way, so the caller
    // waits for POLLOUT.
    if (poll(&entry, 1, 0) == 0) return static_cast<short>(POLLOUT);
    if (int reason = connectError(fd_); reason != 0) return connectFailure(address_, port_, reason);
    setNoDelay(fd_);
    tls_ = std::make_unique<Tls>();
    if (!makeSession(tls_->ssl, clientContext(), fd_)) return handshakeFailure(address_);
    stage_ = Stage::handshaking;
  }
  if (stage_ == Stage::handshaking) {
    auto awaited = handshake();
    // An error, or a nonzero event mask, is passed up unchanged; 0 means the handshake and the pin
    // check are done.
    if (!awaited || *awaited != 0) return awaited;
    stage_ = Stage::open;
  }
  return exchange(onMessage);
}

// Answers 0 once the handshake is done and the peer's certificate checked.
Result<short> CastTlsSocket::NonBlockingConnection::handshake() {
  int failure = SSL_ERROR_NONE;
  {
    CryptoLibraryExitGate::Pass pass;
    if (!pass) return processExiting();
    int result = SSL_connect(tls_->ssl);
    if (result != 1) failure = SSL_get_error(tls_->ssl, result);
  }
  if (failure == SSL_ERROR_NONE) {
    // The pin is checked as soon as the handshake completes, before any queued frame is written.
    RETURN_IF_FAILED(checkedPeerFingerprint(tls_->ssl, address_, pinnedFingerprint_));
    return static_cast<short>(0);
  }
  if (short events = eventsAwaited(failure)) return events;
  return handshakeFailure(address_);
}

Result<short> CastTlsSocket::NonBlockingConnection::exchange(const MessageHandler& onMessage) {
  while (!outgoing_.empty()) {
    // A write that must wait is tried again with the same frame, as the TLS library asks.
    const std::string& frame = outgoing_.front();
    int failure = SSL_ERROR_NONE;
    {
      CryptoLibraryExitGate::Pass pass;
      if (!pass) return processExiting();
      int count = SSL_write(tls_->ssl, frame.data(), static_cast<int>(frame.size()));
      if (count <= 0) failure = SSL_get_error(tls_->ssl, count);
    }
    if (failure == SSL_ERROR_NONE) {
      // A frame leaves the queue only once it has been written whole.
      outgoing_.pop_front();
      continue;
    }
    // A write that must wait answers its events at once, leaving later frames queued and skipping
    // the reads for this call.
    if (short events = eventsAwaited(failure)) return events;
    return CastError::make(CastErrorCode::socketError, "Cannot write to the connection");
  }
  char buffer[16 * 1024];
  // Reads until the TLS layer has nothing left, then answers what to wait for, usually POLLIN.
  for (;;) {
    int count;
    int failure = SSL_ERROR_NONE;
    {
      CryptoLibraryExitGate::Pass pass;
      if (!pass) return processExiting();
      count = SSL_read(tls_->ssl, buffer, sizeof buffer);
      if (count <= 0) failure = SSL_get_error(tls_->ssl, count);
    }
    if (count <= 0) {
      // A peer close or a TLS failure is returned as an error; a want code is returned as the
      // events to poll for.
      if (auto reason = readFailure(failure)) return reason;
      return eventsAwaited(failure);
    }
    if (!decoder_.append(std::string_view(buffer, static_cast<size_t>(count)), onMessage)) {
      return CastError::make(CastErrorCode::messageTooBig, "The peer sent a frame longer than allowed");
    }
  }
}

// The listener.

CastTlsSocket::Listener::Listener(int fd, int port, std::unique_ptr<Identity> identity, AcceptHandler onAccept)
    : fd_(fd),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      port_(port),
      identity_(std::move(identity)),
      onAccept_(std::move(onAccept)),
      acceptQueue_(DispatchQueue::make("CastTlsSocket.accept")) {}

CastTlsSocket::Listener::~Listener() {
  ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Makes a fresh P-256 key and a certificate for commonName signed by that key, valid from a minute
// ago for a year; its fingerprint is kept in fingerprint_ for clients to pin.
Result<std::shared_ptr<CastTlsSocket::Listener>> CastTlsSocket::Listener::listen(const std::string& commonName,
                                                                                  AcceptHandler onAccept, int port) {
  // A fresh key pair and a certificate for it, signed by itself.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  bool made = key && certificate;
  if (made) {
    // Version value 2 marks an X.509 v3 certificate; the serial is fixed at 1.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 60L * 60 * 24 * 365);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    made = X509_set_pubkey(certificate, key) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
  }
  auto identity = std::make_unique<Identity>();
  if (made) {
    identity->context = SSL_CTX_new(TLS_server_method());
    made = identity->context && SSL_CTX_use_certificate(identity->context, certificate) == 1 &&
           SSL_CTX_use_PrivateKey(identity->context, key) == 1;
  }
  // Taken before the certificate is freed; the context holds its own references to the certificate
  // and key.
  std::string fingerprint = made ? fingerprintOf(certificate) : std::string();
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!made) {
    return CastError::make(CastErrorCode::sslError, "Cannot make a certificate: " + tlsErrorText());
  }
  // Same settings as the client context, but no verify mode is set, so clients are asked for no
  // certificate.
  SSL_CTX_set_min_proto_version(identity->context, TLS1_2_VERSION);
  SSL_CTX_set_mode(identity->context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_options(identity->context, SSL_OP_IGNORE_UNEXPECTED_EOF);

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Bound to loopback, so only processes on this machine can connect.
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof local;
  // A port given again after a run that just ended is free once its old connections linger only.
  int reuse = 1;
  // SO_REUSEADDR is set only for a fixed port; port 0 asks the system for a free one, read back by
  // getsockname.
  if (fd >= 0 && port != 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || !setNonBlocking(fd)) {
    // errno is saved before close can change it.
    std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    std::string where = port != 0 ? "127.0.0.1:" + std::to_string(port) : "127.0.0.1";
    return CastError::make(CastErrorCode::socketError, "Cannot listen on " + where + ": " + reason);
  }
  auto listener = std::shared_ptr<Listener>(new Listener(fd, ntohs(local.sin_port), std::move(identity), std::move(onAccept)));
  listener->fingerprint_ = std::move(fingerprint);
  // The loop holds the listener strongly until stop makes it end.
  listener->acceptQueue_->async([listener] { listener->acceptLoop(); });
  return listener;
}

void CastTlsSocket::Listener::acceptLoop() {
  while (!stopped_.load()) {
    pollfd entries[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // A wake from stop, a poll error, or stopped_ set between polls ends the loop.
    if (blockingPoll(entries, 2, -1) <= 0 || stopped_.load()) break;
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // A failed accept, for instance a peer that gave up already, just polls again.
    if (client < 0) continue;
    setNoDelay(client);
    bool busy;
    {
      std::lock_guard lock(handshakesMutex_);
      // Checked under the lock that stop also takes, so a connection accepted while stop runs is
      // closed here, not added after stop has shut the others down.
      if (stopped_.load()) {
        ::close(client);
        break;
      }
      // At most kMaxHandshakesUnderWay handshakes run at once; at the limit, each new connection
      // is closed and logged.
      busy = handshaking_.size() >= kMaxHandshakesUnderWay;
      if (!busy) handshaking_.insert(client);
    }
    if (busy) {
      ::close(client);
      NSLog("Cast: refused a connection on port " + std::to_string(port_) + ": " +
            std::to_string(kMaxHandshakesUnderWay) + " handshakes are under way");
      continue;
    }
    // Handshakes run on the global queue, since each one blocks for up to kHandshakeTimeout and
    // would otherwise hold up accepting.
    DispatchQueue::global()->async([self = shared_from_this(), client] { self->handshake(client); });
  }
}

void CastTlsSocket::Listener::handshake(int fd) {
  auto tls = std::make_unique<Tls>();
  bool accepted = !stopped_.load() && makeSession(tls->ssl, identity_->context, fd) &&
                  completeHandshake(tls->ssl, fd, SSL_accept);
  {
    std::lock_guard lock(handshakesMutex_);
    // fd leaves the set before the notify, so stop's wait sees it gone; after that stop may return
    // and the TLS library may be torn down.
    handshaking_.erase(fd);
  }
  handshakesEnded_.notify_all();
  if (!accepted) {
    // Clears the codes left by the failed handshake, so a later tlsErrorText on this thread does
    // not read them.
    if (CryptoLibraryExitGate::Pass pass; pass) ERR_clear_error();
    tls.reset();
    ::close(fd);
    return;
  }
  // Accepted sockets carry no peer fingerprint, since clients are asked for no certificate.
  onAccept_(std::shared_ptr<CastTlsSocket>(new CastTlsSocket(fd, std::move(tls), std::string())));
}

void CastTlsSocket::Listener::stop() {
  // Only the first call acts; later calls return at once, without waiting for handshakes.
  if (stopped_.exchange(true)) return;
  // Refuses new connections at once, before the accept loop has wound down.
  shutdown(fd_, SHUT_RDWR);
  uint64_t one = 1;
  [[maybe_unused]] auto ignored = write(wakeFd_, &one, sizeof one);
  // A handshake must not outlive its listener: the TLS library may be torn down right after.
  std::unique_lock lock(handshakesMutex_);
  // Shutting down each socket makes the poll in completeHandshake return, so the wait below ends
  // soon instead of after a full time-out.
  for (int fd : handshaking_) shutdown(fd, SHUT_RDWR);
  handshakesEnded_.wait(lock, [this] { return handshaking_.empty(); });
}

}  // namespace platform
