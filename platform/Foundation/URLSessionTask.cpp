/*
 * Runs one load and ends it once. resume() moves a suspended task to running: file URLs are read
 * on a global utility queue, and other URLs go to the shared HTTP transfer loop, whose id is kept
 * for cancel(). Both paths, and cancel(), meet in complete(). complete() marks the task completed
 * under mutex_ and records the response or error. The subclass's deliver() then runs on the
 * delegate queue or inline, and any body file is removed after it returns.
 */
#include "platform/Foundation/URLSessionTask.h"

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/HTTPTransferLoop.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLFileReader.h"

namespace platform {
namespace {

void removeFile(const std::string& path) { FileManager::defaultManager().removeItem(path); }

std::chrono::milliseconds milliseconds(double seconds) {
  // Truncates to whole milliseconds: 0.5 gives 500 and 60 gives 60000. Zero, negative values and
  // NaN all fail seconds > 0 and give 0.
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
    // Only a suspended task starts, so a second resume, or a resume after cancel, returns here.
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
    // A task that is already ending or has ended ignores the cancel.
    if (state_ == State::completed || state_ == State::canceling) return;
    state_ = State::canceling;
    transfer = transferId_;
  }
  // The lock is dropped first because complete() takes mutex_ again. With a transfer id, the
  // cancel goes to the loop, and the task ends only when the transfer's callback reaches
  // complete(). Otherwise (suspended, a file read, or an HTTP start whose id is not yet stored) it
  // ends here with the cancelled error.
  if (transfer) {
    HTTPTransferLoop::shared().cancel(*transfer);
  } else {
    complete(makeURLError(kNSURLErrorCancelled, request_.url()));
  }
}

void URLSessionTask::loadFile() {
  // The captured pointer keeps the task alive until the read ends.
  DispatchQueue::global(QoSClass::utility)->async([self = std::static_pointer_cast<URLSessionTask>(
                                                       shared_from_this())] {
    const URL& url = self->request_.url();
    auto read = URLFileReader::read(url, self->request_.maximumContentLength());
    if (!read) {
      self->complete(read.error());
      return;
    }
    auto& data = *read;
    // A file response always carries the generic binary type, with the bytes read as its length.
    auto response = std::make_shared<URLResponse>(url, "application/octet-stream", static_cast<int64_t>(data.size()));
    auto bodyFile = self->bodyFilePath();
    // A kind with a body file gets the bytes written there and no data in memory; a failed write
    // ends the task with that error.
    if (!bodyFile) {
      self->complete(Loaded{std::move(response), std::move(data), std::nullopt});
    } else if (ErrorPtr error = FileManager::defaultManager().write(*bodyFile, data, false)) {
      self->complete(std::move(error));
    } else {
      self->complete(Loaded{std::move(response), std::nullopt, std::move(bodyFile)});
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
  // The callback may run before start() returns, and so before transferId_ is set; nothing in it
  // reads the id.
  uint64_t id = HTTPTransferLoop::shared().start(std::move(transfer), [self](Result<HTTPTransferResponse> result) {
    if (!result) {
      self->complete(result.error());
      return;
    }
    auto& transferred = *result;
    // An unparsable reported URL falls back to the request's URL.
    auto url = URL::fromString(transferred.url).value_or(self->request_.url());
    auto response =
        std::make_shared<HTTPURLResponse>(std::move(url), transferred.statusCode, std::move(transferred.headers));
    auto bodyFile = self->bodyFilePath();
    std::optional<Data> data;
    if (!bodyFile) data = std::move(transferred.body);
    self->complete(Loaded{std::move(response), std::move(data), std::move(bodyFile)});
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
    // Only the first call moves the state to completed. A later one skips delivery, for example a
    // file read that finishes after cancel() already ended the task.
    ended = state_ == State::completed;
    if (!ended) {
      state_ = State::completed;
      if (outcome) {
        response_ = outcome->response;
      } else {
        error_ = outcome.error();
      }
    }
  }
  const auto bodyFile = outcome ? outcome->bodyFile : std::nullopt;
  if (ended) {
    // Cancelled while the body was written: nobody takes the file.
    if (bodyFile) removeFile(*bodyFile);
    return;
  }
  // The captured self keeps the task alive until the queued delivery runs.
  auto deliverAndClear = [self = std::static_pointer_cast<URLSessionTask>(shared_from_this()),
                          outcome = std::move(outcome), bodyFile]() mutable {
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
