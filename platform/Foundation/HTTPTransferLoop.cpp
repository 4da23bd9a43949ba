#include "platform/Foundation/HTTPTransferLoop.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/CryptoLibraryExitGate.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSURLError.h"

namespace platform {
namespace {
[[maybe_unused]] const bool kExitGateInstalledForTransfers = CryptoLibraryExitGate::install();

// The name of the runtime package's library.
constexpr char kCurlLibrary[] = "libcurl.so.4";

// Why the dynamic loader last failed.
std::string loaderError() {
  const char* reason = ::dlerror();
  return reason ? reason : "unknown loader error";
}
}  // namespace

// Each function once, named as in the header without its curl_ prefix: the table's fields and the
// lookups are written out from this list, so that a field's type and the symbol it holds agree.
#define HTTP_TRANSFER_CURL_FUNCTIONS(FUNCTION)                                                       \
  FUNCTION(global_init)                                                                              \
  FUNCTION(easy_init) FUNCTION(easy_cleanup) FUNCTION(easy_reset)                                    \
  FUNCTION(easy_setopt) FUNCTION(easy_getinfo)                                                       \
  FUNCTION(slist_append) FUNCTION(slist_free_all)                                                    \
  FUNCTION(multi_init) FUNCTION(multi_add_handle) FUNCTION(multi_remove_handle)                      \
  FUNCTION(multi_perform) FUNCTION(multi_info_read) FUNCTION(multi_poll) FUNCTION(multi_wakeup)

struct HTTPTransferLoop::Curl {
#define HTTP_TRANSFER_CURL_FIELD(name) decltype(&curl_##name) name = nullptr;
  HTTP_TRANSFER_CURL_FUNCTIONS(HTTP_TRANSFER_CURL_FIELD)
#undef HTTP_TRANSFER_CURL_FIELD

  // The functions of the named library, loaded for the rest of the process; else the loader's reason.
  static Result<std::unique_ptr<const Curl>, std::string> load(const std::string& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return loaderError();
    auto curl = std::make_unique<Curl>();
#define HTTP_TRANSFER_CURL_LOOKUP(name)                                                  \
  curl->name = reinterpret_cast<decltype(curl->name)>(::dlsym(handle, "curl_" #name)); \
  if (!curl->name) return loaderError();
    HTTP_TRANSFER_CURL_FUNCTIONS(HTTP_TRANSFER_CURL_LOOKUP)
#undef HTTP_TRANSFER_CURL_LOOKUP
    return std::unique_ptr<const Curl>(std::move(curl));
  }
};
#undef HTTP_TRANSFER_CURL_FUNCTIONS

struct HTTPTransferLoop::Transfer {
  Transfer(const Curl& curl, HTTPTransferRequest request, Completion completion)
      : curl(curl), request(std::move(request)), completion(std::move(completion)) {}

  const Curl& curl;
  uint64_t id = 0;
  HTTPTransferRequest request;
  Completion completion;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  HTTPTransferResponse response;  // the headers so far; the rest is filled in when it ends
  std::vector<uint8_t> body;
  size_t bodyLength = 0;
  bool bodyTooLong = false;
  int bodyDescriptor = -1;  // of request.bodyFile, once opened
  int writeError = 0;       // errno of a failed write to request.bodyFile
  std::chrono::steady_clock::time_point lastActivity;

  ~Transfer() {
    if (easy) curl.easy_cleanup(easy);
    if (headerList) curl.slist_free_all(headerList);
    if (bodyDescriptor >= 0) ::close(bodyDescriptor);
  }

  // Appends bytes to the body file, opening it first; false, with writeError set, when it fails.
  bool writeToBodyFile(const char* bytes, size_t length) {
    if (bodyDescriptor < 0) {
      bodyDescriptor = ::open(request.bodyFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                              FileManager::kDefaultFilePermissions);
      if (bodyDescriptor < 0) {
        writeError = errno;
        return false;
      }
    }
    while (length > 0) {
      const ssize_t written = ::write(bodyDescriptor, bytes, length);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        writeError = written < 0 ? errno : ENOSPC;
        return false;
      }
      bytes += written;
      length -= static_cast<size_t>(written);
    }
    return true;
  }

  // The final response with its status, address and body in memory; once, when the transfer succeeded.
  HTTPTransferResponse takeResponse() {
    long status = 0;
    char* effectiveURL = nullptr;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl.easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    response.statusCode = static_cast<int>(status);
    response.url = effectiveURL ? effectiveURL : request.url.absoluteString();
    response.body = Data(std::move(body));
    return std::move(response);
  }

  // Closes the body file, creating it for an empty body; false, with writeError set, when it fails.
  bool closeBodyFile() {
    if (bodyDescriptor < 0 && !writeToBodyFile(nullptr, 0)) return false;
    if (::close(std::exchange(bodyDescriptor, -1)) == 0) return true;
    writeError = errno;
    return false;
  }
};

namespace {

// Fewer, larger reads (and writes of a body file) than libcurl's default of 16 KB.
constexpr long kReceiveBufferBytes = 128 * 1024;
// Reset curl handles a lane keeps for its next transfers.
constexpr size_t kIdleHandlesPerLane = 4;
// The lane whose thread runs the caller; none off the lanes' threads.
thread_local const void* servingLane = nullptr;

// Threads that transfers spread over: one for each file a download keeps in flight by default,
// so that files side by side never wait for each other's socket and file work.
constexpr size_t kLanes = 6;

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<HTTPTransferLoop::Transfer*>(context);
  const size_t length = size * count;
  const auto& limit = transfer->request.maxBodyLength;
  if (limit && transfer->bodyLength + length > *limit) {
    transfer->bodyTooLong = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->bodyLength += length;
  transfer->lastActivity = std::chrono::steady_clock::now();
  if (transfer->request.bodyFile) return transfer->writeToBodyFile(data, length) ? length : CURL_WRITEFUNC_ERROR;
  if (transfer->body.empty()) {
    // One allocation for an announced length, instead of growing through the whole body.
    curl_off_t announced = -1;
    transfer->curl.easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && (!limit || static_cast<size_t>(announced) <= *limit)) {
      transfer->body.reserve(static_cast<size_t>(announced));
    }
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  transfer->body.insert(transfer->body.end(), bytes, bytes + length);
  return length;
}

// One header line; a status line starts the headers of a new response (after a redirect).
size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<HTTPTransferLoop::Transfer*>(context);
  transfer->lastActivity = std::chrono::steady_clock::now();
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->response.headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  std::string name = line.substr(0, colon);
  std::string value = line.substr(colon + 1);
  value.erase(0, value.find_first_not_of(" \t"));
  auto [entry, inserted] = transfer->response.headers.emplace(name, value);
  if (!inserted) entry->second += ", " + value;
  return size * count;
}

int64_t urlErrorCode(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return kNSURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kNSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
      return kNSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kNSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return kNSURLErrorCannotConnectToHost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return kNSURLErrorSecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return kNSURLErrorNetworkConnectionLost;
    case CURLE_FILESIZE_EXCEEDED:
      return kNSURLErrorDataLengthExceedsMaximum;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
      return kNSURLErrorBadServerResponse;
    default:
      return kNSURLErrorUnknown;
  }
}

}  // namespace

class HTTPTransferLoop::Lane {
 public:
  explicit Lane(const Curl& curl) : curl_(curl), multi_(curl.multi_init()) {}

  // Transfers handed in and not yet finished.
  size_t load() const { return load_; }

  void start(std::unique_ptr<Transfer> transfer) {
    ++load_;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(transfer));
    }
    // The thread starts with the lane's first transfer: lanes that work never spreads to stay idle.
    std::call_once(threadStarted_, [this] { std::thread([this] { serve(); }).detach(); });
    curl_.multi_wakeup(multi_);
  }

  void cancel(uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      cancelled_.push_back(id);
    }
    curl_.multi_wakeup(multi_);
  }

 private:
  void serve();
  // One round of adding, cancelling and driving transfers; answers how long to wait for sockets.
  std::chrono::milliseconds serveOnce();
  void finish(Transfer& transfer, ErrorPtr error);
  // A curl handle of an ended transfer, reset, else a new one: its buffers are made once per lane.
  CURL* takeHandle();
  void recycle(CURL* easy);

  const Curl& curl_;
  CURLM* const multi_;  // lives as long as the process, as the lane does
  std::atomic<size_t> load_{0};
  std::once_flag threadStarted_;
  std::map<uint64_t, std::unique_ptr<Transfer>> active_;  // the lane's thread only
  std::vector<CURL*> idleHandles_;                        // the lane's thread only
  std::mutex mutex_;  // guards pending_ and cancelled_; never held while curl or a completion runs
  std::vector<std::unique_ptr<Transfer>> pending_;
  std::vector<uint64_t> cancelled_;
};

HTTPTransferLoop& HTTPTransferLoop::shared() {
  // Lives for the whole process: its threads serve until exit.
  static auto* loop = new HTTPTransferLoop(kCurlLibrary);
  return *loop;
}

HTTPTransferLoop::HTTPTransferLoop(const std::string& curlLibrary) {
  // Loading runs the set-up of the TLS libraries under libcurl, which must not meet their tear-down
  // when the process exits meanwhile.
  CryptoLibraryExitGate::Pass pass;
  auto loaded = pass ? Curl::load(curlLibrary)
                     : Result<std::unique_ptr<const Curl>, std::string>("the process is exiting");
  if (!loaded) {
    loadFailure_ = curlLibrary + " could not be loaded: " + loaded.error();
    NSLog("HTTP transfers fail: " + loadFailure_);
    return;
  }
  curl_ = std::move(loaded).value();
  curl_->global_init(CURL_GLOBAL_DEFAULT);
  for (size_t lane = 0; lane < kLanes; ++lane) lanes_.push_back(std::make_unique<Lane>(*curl_));
}

HTTPTransferLoop::~HTTPTransferLoop() = default;

size_t HTTPTransferLoop::leastBusyLane() const {
  size_t least = 0;
  for (size_t lane = 1; lane < lanes_.size(); ++lane) {
    const size_t load = lanes_[lane]->load(), leastLoad = lanes_[least]->load();
    if (load < leastLoad || (load == leastLoad && lanes_[lane].get() == servingLane)) least = lane;
  }
  return least;
}

uint64_t HTTPTransferLoop::start(HTTPTransferRequest request, Completion completion) {
  if (!curl_) {
    ErrorPtr error = makeURLError(kNSURLErrorUnknown, request.url, loadFailure_);
    // Off the caller's thread still, as every transfer ends.
    DispatchQueue::global(QoSClass::utility)->async([error, completion = std::move(completion)] { completion(error); });
    return nextSequence_++;
  }
  auto transfer = std::make_unique<Transfer>(*curl_, std::move(request), std::move(completion));
  const size_t lane = leastBusyLane();
  // The lane rides in the id, for cancel.
  const uint64_t id = transfer->id = nextSequence_++ * lanes_.size() + lane;
  lanes_[lane]->start(std::move(transfer));
  return id;
}

void HTTPTransferLoop::cancel(uint64_t id) {
  if (lanes_.empty()) return;  // without libcurl, a transfer fails as it starts
  lanes_[id % lanes_.size()]->cancel(id);
}

void HTTPTransferLoop::Lane::finish(Transfer& transfer, ErrorPtr error) {
  curl_.multi_remove_handle(multi_, transfer.easy);
  if (transfer.request.bodyFile) {
    if (!error && !transfer.closeBodyFile()) error = makePOSIXError(transfer.writeError);
    if (error) FileManager::defaultManager().removeItem(*transfer.request.bodyFile);
  }
  auto result = error ? Result<HTTPTransferResponse>(std::move(error)) : transfer.takeResponse();
  auto completion = std::move(transfer.completion);
  recycle(std::exchange(transfer.easy, nullptr));
  active_.erase(transfer.id);
  --load_;
  completion(std::move(result));
}

CURL* HTTPTransferLoop::Lane::takeHandle() {
  if (idleHandles_.empty()) return curl_.easy_init();
  CURL* easy = idleHandles_.back();
  idleHandles_.pop_back();
  return easy;
}

void HTTPTransferLoop::Lane::recycle(CURL* easy) {
  if (idleHandles_.size() >= kIdleHandlesPerLane) return curl_.easy_cleanup(easy);
  curl_.easy_reset(easy);
  idleHandles_.push_back(easy);
}

void HTTPTransferLoop::Lane::serve() {
  servingLane = this;
  for (;;) {
    std::chrono::milliseconds wait;
    {
      CryptoLibraryExitGate::Pass pass;
      if (!pass) return;  // the process is exiting: the library is no longer called
      wait = serveOnce();
    }
    curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
}

std::chrono::milliseconds HTTPTransferLoop::Lane::serveOnce() {
  auto* multi = multi_;
  std::vector<std::unique_ptr<Transfer>> added;
  std::vector<uint64_t> cancelled;
  {
    std::lock_guard lock(mutex_);
    added.swap(pending_);
    cancelled.swap(cancelled_);
  }
  for (auto& transfer : added) {
    CURL* easy = takeHandle();
    transfer->easy = easy;
    const auto& request = transfer->request;
    curl_.easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_.easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
    curl_.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    if (request.maxBodyLength) {
      // Refuses an announced length at once; the write callback catches what was not announced.
      curl_.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maxBodyLength));
    }
    curl_.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_.easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_.easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_.easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_.easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_.easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (request.method == "HEAD") {
      curl_.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
      curl_.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
      curl_.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_.easy_setopt(easy, CURLOPT_COPYPOSTFIELDS,
                        request.body->empty() ? "" : reinterpret_cast<const char*>(request.body->data()));
    }
    for (const auto& [name, value] : request.headers) {
      transfer->headerList = curl_.slist_append(transfer->headerList, (name + ": " + value).c_str());
    }
    curl_.easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    transfer->lastActivity = std::chrono::steady_clock::now();
    curl_.multi_add_handle(multi, easy);
    uint64_t id = transfer->id;
    active_.emplace(id, std::move(transfer));
  }
  for (uint64_t id : cancelled) {
    auto found = active_.find(id);
    if (found != active_.end()) finish(*found->second, makeURLError(kNSURLErrorCancelled, found->second->request.url));
  }

  int running = 0;
  curl_.multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_.multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    CURLcode code = message->data.result;
    ErrorPtr error;
    if (transfer->writeError != 0) {
      error = makePOSIXError(transfer->writeError);
    } else if (code != CURLE_OK) {
      error = makeURLError(transfer->bodyTooLong ? kNSURLErrorDataLengthExceedsMaximum : urlErrorCode(code),
                           transfer->request.url);
    }
    finish(*transfer, std::move(error));
  }
  const auto now = std::chrono::steady_clock::now();
  std::vector<Transfer*> idle;
  for (auto& [id, transfer] : active_) {
    if (now - transfer->lastActivity > transfer->request.idleTimeout) idle.push_back(transfer.get());
  }
  for (auto* transfer : idle) finish(*transfer, makeURLError(kNSURLErrorTimedOut, transfer->request.url));

  // curl shortens the wait for its own timers; the idle deadlines are ours to wake up for.
  auto wait = std::chrono::milliseconds(1000);
  for (auto& [id, transfer] : active_) {
    const auto untilIdle = std::chrono::ceil<std::chrono::milliseconds>(
        transfer->lastActivity + transfer->request.idleTimeout - now);
    wait = std::clamp(untilIdle, std::chrono::milliseconds(1), wait);
  }
  return wait;
}

}  // namespace platform
