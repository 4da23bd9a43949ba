#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/HTTPHeaders.h"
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

// How it ended: the final response (after redirects), or a URL loading error (a POSIX error when
// the body file could not be written).
struct HTTPTransferResult {
  int statusCode = 0;
  std::string url;
  HTTPHeaders headers;
  Data body;
  ErrorPtr error;
};

// Runs the process's HTTP transfers over libcurl on one thread of its own, so that slow servers
// never hold dispatch threads. Only http and https are spoken, redirects included.
class HTTPTransferLoop {
 public:
  using Completion = std::function<void(HTTPTransferResult)>;

  static HTTPTransferLoop& shared();

  // Starts a transfer; completion runs once, on the loop's thread, and must hand its work on.
  uint64_t start(HTTPTransferRequest request, Completion completion);
  // Ends a running transfer with the cancelled error; nothing once it has ended.
  void cancel(uint64_t id);

  // One transfer with its curl handle and what came in so far; loop thread only.
  struct Transfer;

 private:

  HTTPTransferLoop();
  void serve();
  // One round of adding, cancelling and driving transfers; answers how long to wait for sockets.
  std::chrono::milliseconds serveOnce();
  void finish(Transfer& transfer, ErrorPtr error);

  void* multi_ = nullptr;  // the curl multi handle, loop thread only
  std::map<uint64_t, std::unique_ptr<Transfer>> active_;  // loop thread only
  std::mutex mutex_;  // guards pending_, cancelled_ and nextId_; never held while curl or a completion runs
  std::vector<std::unique_ptr<Transfer>> pending_;
  std::vector<uint64_t> cancelled_;
  uint64_t nextId_ = 1;
};

}  // namespace platform
