#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/HTTPHeaders.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// One HTTP exchange to run.
struct HTTPTransferRequest {
  explicit HTTPTransferRequest(URL url) : url(std::move(url)) {}

  URL url;
  std::string method = "GET";
  HTTPHeaders headers;
  std::optional<Data> body;
  std::chrono::milliseconds idleTimeout{60000};   // without data for this long, the transfer times out
  std::chrono::milliseconds totalTimeout{0};      // 0: no limit
  std::optional<size_t> maxBodyLength;            // a longer body fails the transfer
  // When set, the body goes into this file (created or truncated) as it arrives, not into the
  // result; a transfer that fails leaves no file there.
  std::optional<std::string> bodyFile;
};

// The final response of a transfer (after redirects), whatever its status.
struct HTTPTransferResponse {
  int statusCode = 0;
  std::string url;
  HTTPHeaders headers;
  Data body;  // empty when the body went into the request's body file
};

// Runs the process's HTTP transfers over libcurl on a few threads of its own, so that slow servers
// never hold dispatch threads and the socket and file work of transfers side by side is spread over
// those threads. Only http and https are spoken, redirects included.
class HTTPTransferLoop {
 public:
  // How it ended: the final response (an HTTP error status included), or a URL loading error (a
  // POSIX error when the body file could not be written).
  using Completion = std::function<void(Result<HTTPTransferResponse>)>;

  // Made at the first transfer: libcurl is loaded then rather than linked, so that launch maps
  // neither it nor the many libraries it needs.
  static HTTPTransferLoop& shared();

  // A loop over the libcurl of that shared-library name, which it loads now. When it cannot be
  // loaded, every transfer fails at once with an unknown URL error naming it. A loop that loaded it
  // serves on its threads until exit, and so must live as long.
  explicit HTTPTransferLoop(const std::string& curlLibrary);
  ~HTTPTransferLoop();

  // Starts a transfer; completion runs once, on one of the loop's threads (on a dispatch thread
  // when libcurl could not be loaded). It may start or cancel transfers; anything longer than brief
  // file work it hands on, and it never waits for a transfer.
  uint64_t start(HTTPTransferRequest request, Completion completion);
  // Ends a running transfer with the cancelled error; nothing once it has ended.
  void cancel(uint64_t id);

  // One transfer with its curl handle and what came in so far; its lane's thread only.
  struct Transfer;

 private:
  // One thread with its curl multi handle and the connections it keeps alive.
  class Lane;
  // The libcurl functions the transfers call, looked up in the loaded library.
  struct Curl;

  // The index of the lane with the fewest transfers under way. On a tie, the caller's own lane (a
  // completion starting the next transfer takes the connection that just came free), else the first,
  // so that transfers one after another keep to one lane and reuse its connections.
  size_t leastBusyLane() const;

  std::unique_ptr<const Curl> curl_;          // null when the library could not be loaded
  std::string loadFailure_;                   // why, then
  std::vector<std::unique_ptr<Lane>> lanes_;  // made in the constructor, fixed afterwards; none without curl_
  std::atomic<uint64_t> nextSequence_{1};
};

}  // namespace platform
