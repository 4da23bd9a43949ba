#include "platform/Foundation/URLSessionTask.h"

#include <filesystem>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/HTTPTransferLoop.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLFileReader.h"

namespace platform {
namespace {

void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::chrono::milliseconds milliseconds(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

}  // namespace

URLSessionTask::URLSessionTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                               std::shared_ptr<DispatchQueue> delegateQueue)
    : taskIdentifier_(taskIdentifier),
      request_(std::move(request)),
      resourceTimeout_(resourceTimeout),
      delegateQueue_(std::move(delegateQueue)) {}

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

URLResponsePtr URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

ErrorPtr URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::resume() {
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

void URLSessionTask::cancel() {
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
    complete({std::nullopt, std::nullopt, nullptr, makeURLError(kNSURLErrorCancelled, request_.url())});
  }
}

void URLSessionTask::loadFile() {
  DispatchQueue::global(QoSClass::utility)->async([self = std::static_pointer_cast<URLSessionTask>(
                                                       shared_from_this())] {
    const URL& url = self->request_.url();
    auto read = URLFileReader::read(url, self->request_.maximumContentLength());
    if (!read) {
      self->complete({std::nullopt, std::nullopt, nullptr, read.error()});
      return;
    }
    auto& data = *read;
    auto response = std::make_shared<URLResponse>(url, "application/octet-stream", static_cast<int64_t>(data.size()));
    auto bodyFile = self->bodyFilePath();
    if (!bodyFile) {
      self->complete({std::move(data), std::nullopt, std::move(response), nullptr});
    } else if (ErrorPtr error = FileManager::defaultManager().write(*bodyFile, data, false)) {
      self->complete({std::nullopt, std::nullopt, nullptr, std::move(error)});
    } else {
      self->complete({std::nullopt, std::move(bodyFile), std::move(response), nullptr});
    }
  });
}

void URLSessionTask::loadHTTP() {
  HTTPTransferRequest transfer{request_.url()};
  transfer.method = request_.httpMethod();
  transfer.headers = request_.allHTTPHeaderFields();
  transfer.body = request_.httpBody();
  transfer.idleTimeout = milliseconds(request_.timeoutInterval());
  transfer.totalTimeout = milliseconds(resourceTimeout_);
  transfer.maxBodyLength = request_.maximumContentLength();
  transfer.bodyFile = bodyFilePath();
  auto self = std::static_pointer_cast<URLSessionTask>(shared_from_this());
  uint64_t id = HTTPTransferLoop::shared().start(std::move(transfer), [self](HTTPTransferResult result) {
    if (result.error) {
      self->complete({std::nullopt, std::nullopt, nullptr, std::move(result.error)});
      return;
    }
    auto url = URL::fromString(result.url).value_or(self->request_.url());
    auto response = std::make_shared<HTTPURLResponse>(std::move(url), result.statusCode, std::move(result.headers));
    auto bodyFile = self->bodyFilePath();
    std::optional<Data> data;
    if (!bodyFile) data = std::move(result.body);
    self->complete({std::move(data), std::move(bodyFile), std::move(response), nullptr});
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

void URLSessionTask::complete(Outcome outcome) {
  bool ended = false;
  {
    std::lock_guard lock(mutex_);
    ended = state_ == State::completed;
    if (!ended) {
      state_ = State::completed;
      response_ = outcome.response;
      error_ = outcome.error;
    }
  }
  if (ended) {
    // Cancelled while the body was written: nobody takes the file.
    if (outcome.bodyFile) removeFile(*outcome.bodyFile);
    return;
  }
  auto deliverAndClear = [self = std::static_pointer_cast<URLSessionTask>(shared_from_this()),
                          outcome = std::move(outcome)]() mutable {
    const auto bodyFile = outcome.bodyFile;
    self->deliver(std::move(outcome));
    // The completion could move the file elsewhere; what it left goes.
    if (bodyFile) removeFile(*bodyFile);
  };
  if (delegateQueue_) {
    delegateQueue_->async(std::move(deliverAndClear));
  } else {
    deliverAndClear();
  }
}

}  // namespace platform
