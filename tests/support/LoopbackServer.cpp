#include "tests/support/LoopbackServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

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

// Bytes of a file read and handed to the socket at a time.
constexpr size_t kStreamChunkBytes = 256 * 1024;

// Answers with the file at path, read in chunks as the client takes them: a large file is neither
// read whole before its first byte goes out nor held in memory. False when it cannot be opened.
bool streamFile(const std::filesystem::path& path, uint64_t size, httplib::Response& response) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  auto buffer = std::make_shared<std::vector<char>>(std::min<uint64_t>(size, kStreamChunkBytes));
  response.status = 200;
  response.set_content_provider(
      size, contentTypeOf(path),
      [descriptor, buffer](size_t offset, size_t length, httplib::DataSink& sink) {
        const ssize_t read = ::pread(descriptor, buffer->data(), std::min(length, buffer->size()),
                                     static_cast<off_t>(offset));
        return read > 0 && sink.write(buffer->data(), static_cast<size_t>(read));
      },
      [descriptor](bool) { ::close(descriptor); });
  return true;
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
  // A connection serves many requests, as a content server's does (the library's default is five).
  server_->set_keep_alive_max_count(10000);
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
  } else if (auto file = fileFor(record); file && !rule.truncate && file->second > 0 &&
                                          streamFile(file->first, file->second, response)) {
    return;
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

std::optional<std::pair<std::filesystem::path, uint64_t>> LoopbackServer::fileFor(const LoopbackRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
  const std::filesystem::path relative = std::filesystem::path(request.path).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::filesystem::path file = root_ / relative;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const uint64_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return std::make_pair(std::move(file), size);
}

LoopbackResponse LoopbackServer::fileResponse(const LoopbackRequest& request) const {
  const LoopbackResponse notFound{404, "", "text/plain", {}};
  if (request.method != "GET" && request.method != "HEAD") return LoopbackResponse{405, "", "text/plain", {}};
  auto file = fileFor(request);
  if (!file) return notFound;
  std::ifstream stream(file->first, std::ios::binary);
  std::string body(file->second, '\0');
  if (!stream.read(body.data(), static_cast<std::streamsize>(body.size()))) return notFound;
  return LoopbackResponse{200, std::move(body), contentTypeOf(file->first), {}};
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
  return {requests_.begin(), requests_.end()};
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
