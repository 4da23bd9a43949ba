#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace test_support {

// A request as the loopback server received it.
struct LoopbackRequest {
  std::string method;
  std::string path;                            // decoded, without the query
  std::string target;                          // as sent: path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The header's value, empty when absent; name in any case.
  std::string header(std::string_view name) const;
};

// What a custom handler answers.
struct LoopbackResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::map<std::string, std::string> headers;
};

// An HTTP server on 127.0.0.1 with an ephemeral port that serves a folder (the fixtures by
// default), answers custom handlers, records every request, and can fail or delay a path.
class LoopbackServer {
 public:
  using Handler = std::function<LoopbackResponse(const LoopbackRequest&)>;

  explicit LoopbackServer(std::filesystem::path root = fixtureRoot());
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds a free port and serves on a thread of its own; throws std::runtime_error if it cannot bind.
  void start();
  // Stops serving; delayed requests are released at once. Also done on destruction.
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" followed by path (a leading '/' is optional).
  std::string url(std::string_view path) const;

  // Paths below are matched exactly against the decoded request path; a leading '/' is optional.

  // Answers method and path with handler, before files and before other rules.
  void handle(std::string method, std::string path, Handler handler);
  // Answers path with status and an empty body, whatever else would answer it.
  void failPath(std::string path, int status);
  // Holds requests for path for delay (or until stop) before answering them.
  void delayPath(std::string path, std::chrono::milliseconds delay);
  // Answers path announcing its whole length, then closes the connection after half of the body.
  void truncatePath(std::string path);

  // Every request received so far, in order of arrival.
  std::vector<LoopbackRequest> requests() const;
  // The requests received for path.
  std::vector<LoopbackRequest> requestsFor(std::string_view path) const;

 private:
  static std::filesystem::path fixtureRoot();

  struct PathRule {
    int failStatus = 0;
    std::chrono::milliseconds delay{0};
    bool truncate = false;
  };

  void answer(const httplib::Request& request, httplib::Response& response);
  // The file below the root that a GET or HEAD request names, with its size; none otherwise.
  std::optional<std::pair<std::filesystem::path, uint64_t>> fileFor(const LoopbackRequest& request) const;
  // The whole file a request names, read into the body, or why not (404, 405).
  LoopbackResponse fileResponse(const LoopbackRequest& request) const;
  void waitFor(std::chrono::milliseconds delay);

  const std::filesystem::path root_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_ = false;
  int port_ = 0;

  mutable std::mutex mutex_;  // guards the fields below; never held while a handler runs
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, PathRule> rules_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::deque<LoopbackRequest> requests_;  // a deque: recording never copies what came before
};

}  // namespace test_support
