#include "platform/Foundation/URLSessionDataTask.h"

#include "platform/Foundation/HTTPTransferLoop.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLFileReader.h"

namespace platform {
namespace {

std::chrono::milliseconds milliseconds(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

}  // namespace

URLSessionDataTask::URLSessionDataTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                                       std::shared_ptr<DispatchQueue> delegateQueue, Completion completion)
    : taskIdentifier_(taskIdentifier),
      request_(std::move(request)),
      resourceTimeout_(resourceTimeout),
      delegateQueue_(std::move(delegateQueue)),
      completion_(std::move(completion)) {}

URLSessionDataTask::State URLSessionDataTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

URLResponsePtr URLSessionDataTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

ErrorPtr URLSessionDataTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionDataTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended) return;
    state_ = State::running;
  }
  if (request_.url().isFileURL()) {
    loadFile();
  } else {
    loadHTTP();
  }
}

void URLSessionDataTask::cancel() {
  std::optional<uint64_t> transfer;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed || state_ == State::canceling) return;
    state_ = State::canceling;
    transfer = transferId_;
  }
  if (transfer) {
    HTTPTransferLoop::shared().cancel(*transfer);
  } else {
    complete(std::nullopt, nullptr, makeURLError(kNSURLErrorCancelled, request_.url()));
  }
}

void URLSessionDataTask::loadFile() {
  DispatchQueue::global(QoSClass::utility)->async([self = std::static_pointer_cast<URLSessionDataTask>(
                                                       shared_from_this())] {
    const URL& url = self->request_.url();
    auto read = URLFileReader::read(url, self->request_.maximumContentLength());
    if (auto* error = std::get_if<ErrorPtr>(&read)) {
      self->complete(std::nullopt, nullptr, std::move(*error));
      return;
    }
    auto& data = std::get<Data>(read);
    auto response = std::make_shared<URLResponse>(url, "application/octet-stream", static_cast<int64_t>(data.size()));
    self->complete(std::move(data), std::move(response), nullptr);
  });
}

void URLSessionDataTask::loadHTTP() {
  HTTPTransferRequest transfer{request_.url()};
  transfer.method = request_.httpMethod();
  transfer.headers = request_.allHTTPHeaderFields();
  transfer.body = request_.httpBody();
  transfer.idleTimeout = milliseconds(request_.timeoutInterval());
  transfer.totalTimeout = milliseconds(resourceTimeout_);
  transfer.maxBodyLength = request_.maximumContentLength();
  auto self = std::static_pointer_cast<URLSessionDataTask>(shared_from_this());
  uint64_t id = HTTPTransferLoop::shared().start(std::move(transfer), [self](HTTPTransferResult result) {
    if (result.error) {
      self->complete(std::nullopt, nullptr, std::move(result.error));
      return;
    }
    auto url = URL::fromString(result.url).value_or(self->request_.url());
    auto response = std::make_shared<HTTPURLResponse>(std::move(url), result.statusCode, std::move(result.headers));
    self->complete(std::move(result.body), std::move(response), nullptr);
  });
  bool cancelledMeanwhile = false;
  {
    std::lock_guard lock(mutex_);
    transferId_ = id;
    // A cancel that came before the id was known finished the task; the transfer must not run on.
    cancelledMeanwhile = state_ != State::running;
  }
  if (cancelledMeanwhile) HTTPTransferLoop::shared().cancel(id);
}

void URLSessionDataTask::complete(std::optional<Data> data, URLResponsePtr response, ErrorPtr error) {
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed) return;
    state_ = State::completed;
    response_ = response;
    error_ = error;
    completion = std::move(completion_);
  }
  if (!completion) return;
  delegateQueue_->async([completion = std::move(completion), data = std::move(data), response = std::move(response),
                         error = std::move(error)] { completion(data, response, error); });
}

}  // namespace platform
