#include "tests/support/LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "tests/support/FixturePath.h"

namespace test_support {

namespace {

std::string lowercased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// Paths are kept with their leading '/', as requests carry them.
std::string rooted(std::string_view path) {
  return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

std::string contentTypeOf(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".m3u8", "audio/mpegurl"}, {".ts", "video/mp2t"}, {".m4s", "video/iso.segment"},
      {".mp4", "video/mp4"},      {".aac", "audio/aac"}, {".vtt", "text/vtt"}};
  auto found = kTypes.find(file.extension().string());
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

LoopbackRequest recordOf(const httplib::Request& request) {
  LoopbackRequest record{request.method, request.path, request.target, {}, request.body};
  for (const auto& [name, value] : request.headers) record.headers.emplace(lowercased(name), value);
  return record;
}

}  // namespace

std::string LoopbackRequest::header(std::string_view name) const {
  auto found = headers.find(lowercased(name));
  return found == headers.end() ? std::string() : found->second;
}

std::filesystem::path LoopbackServer::fixtureRoot() { return fixturePath(""); }

LoopbackServer::LoopbackServer(std::filesystem::path root)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
  const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  };
  // Every method goes through one route, after httplib has read the body.
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Delete(".*", dispatch);
  server_->set_keep_alive_timeout(1);
  // Headers and body go out in separate writes: with Nagle's algorithm a small body would wait for
  // the client's delayed acknowledgement of the headers (some 40 ms), as no real server makes it.
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("LoopbackServer: cannot bind a port on 127.0.0.1");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // A stop before the accept loop runs would be lost, so start returns once it runs.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
}

void LoopbackServer::answer(const httplib::Request& request, httplib::Response& response) {
  const LoopbackRequest record = recordOf(request);
  PathRule rule;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(record);
    if (auto found = rules_.find(record.path); found != rules_.end()) rule = found->second;
    if (auto found = handlers_.find({record.method, record.path}); found != handlers_.end()) handler = found->second;
  }
  if (rule.delay.count() > 0) waitFor(rule.delay);
  LoopbackResponse answer;
  if (rule.failStatus != 0) {
    answer = LoopbackResponse{rule.failStatus, "", "text/plain", {}};
  } else if (handler) {
    answer = handler(record);
  } else {
    answer = fileResponse(record);
  }
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!rule.truncate) {
    // Moved, not copied: benchmarks serve files of many megabytes.
    response.body = std::move(answer.body);
    response.set_header("Content-Type", answer.contentType);
    return;
  }
  // A provider that fails after the first half makes httplib drop the connection mid-body.
  auto body = std::make_shared<const std::string>(std::move(answer.body));
  response.set_content_provider(body->size(), answer.contentType,
                                [body](size_t offset, size_t, httplib::DataSink& sink) {
                                  if (offset > 0 || body->size() < 2) return false;
                                  return sink.write(body->data(), body->size() / 2);
                                });
}

LoopbackResponse LoopbackServer::fileResponse(const LoopbackRequest& request) const {
  const LoopbackResponse notFound{404, "", "text/plain", {}};
  if (request.method != "GET" && request.method != "HEAD") return LoopbackResponse{405, "", "text/plain", {}};
  const std::filesystem::path relative = std::filesystem::path(request.path).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return notFound;
  const std::filesystem::path file = root_ / relative;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return notFound;
  std::ifstream stream(file, std::ios::binary);
  std::string body(std::filesystem::file_size(file, error), '\0');
  if (error || !stream.read(body.data(), static_cast<std::streamsize>(body.size()))) return notFound;
  return LoopbackResponse{200, std::move(body), contentTypeOf(file), {}};
}

void LoopbackServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string LoopbackServer::url(std::string_view path) const {
  if (path.starts_with('/')) path.remove_prefix(1);
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

void LoopbackServer::handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{std::move(method), rooted(path)}] = std::move(handler);
}

void LoopbackServer::failPath(std::string path, int status) {
  std::lock_guard lock(mutex_);
  rules_[rooted(path)].failStatus = status;
}

void LoopbackServer::delayPath(std::string path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  rules_[rooted(path)].delay = delay;
}

void LoopbackServer::truncatePath(std::string path) {
  std::lock_guard lock(mutex_);
  rules_[rooted(path)].truncate = true;
}

std::vector<LoopbackRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<LoopbackRequest> LoopbackServer::requestsFor(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const std::string wanted = rooted(path);
  std::vector<LoopbackRequest> matching;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(matching),
               [&](const LoopbackRequest& request) { return request.path == wanted; });
  return matching;
}

void LoopbackServer::waitFor(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

}  // namespace test_support
