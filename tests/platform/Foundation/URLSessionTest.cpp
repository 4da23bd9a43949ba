/*
 * Checks URL loading against a local loopback server and the file system. Data tasks deliver data,
 * a response or a URL error once to a completion on the session's delegate queue. Configuration
 * headers apply unless a request sets its own. Redirects are followed, except to file URLs. Cancel
 * and timeouts end tasks, and a session that completes on the loading thread can chain downloads.
 * start, waitDone and load record each completion in an Outcome under its mutex and pump the main
 * loop until it has run. The fixture's /slow route blocks on a shared Gate.
 */
#include "platform/Foundation/URLSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/HTTPTransferLoop.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/OffMain.h"
#include "tests/support/SanitizerDeadline.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Holds a server handler until released (or a few seconds passed).
class Gate {
 public:
  // Waits at most a scaled 5 seconds, so a gate that is never opened cannot hold a server handler
  // forever. The predicate also returns at once if open came first.
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, test_support::scaledDeadline(5s), [this] { return open_; });
  }
  // The flag is set under the lock before notifying, so a waiter checking afterwards cannot miss
  // the open.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// What a task's completion brought, and how often it ran.
struct Outcome {
  std::mutex mutex;  // guards the fields: written on the delegate queue, read by the test
  int calls = 0;
  std::optional<Data> data;
  URLResponsePtr response;
  ErrorPtr error;
  bool onDelegateQueue = false;
};

// The task is resumed before returning. taskOut lets a caller cancel it. The completion holds the
// Outcome through a shared_ptr, so a late completion still writes to live memory.
std::shared_ptr<Outcome> start(const URLSessionPtr& session, URLRequest request, URLSessionDataTaskPtr* taskOut = nullptr) {
  auto outcome = std::make_shared<Outcome>();
  auto queue = session->delegateQueue();
  auto task = session->dataTaskWithRequest(std::move(request), [outcome, queue](std::optional<Data> data,
                                                                                URLResponsePtr response, ErrorPtr error) {
    std::lock_guard lock(outcome->mutex);
    ++outcome->calls;
    outcome->data = std::move(data);
    outcome->response = std::move(response);
    outcome->error = std::move(error);
    // Checked inside the completion, so it records the queue that actually ran it.
    outcome->onDelegateQueue = queue->isCurrent();
  });
  task->resume();
  if (taskOut) *taskOut = task;
  return outcome;
}

// Polls calls under the lock, so it sees the completion's writes, and returns pumpUntil's result.
bool waitDone(const std::shared_ptr<Outcome>& outcome) {
  return test_support::pumpUntil([&] {
    std::lock_guard lock(outcome->mutex);
    return outcome->calls > 0;
  });
}

std::shared_ptr<Outcome> load(const URLSessionPtr& session, URLRequest request) {
  auto outcome = start(session, std::move(request));
  EXPECT_TRUE(waitDone(outcome));
  return outcome;
}

// Dereferences the parse result, so the string must be a valid URL.
URLRequest requestFor(const std::string& url) { return URLRequest(*URL::fromString(url)); }

class URLSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using test_support::LoopbackRequest;
    using test_support::LoopbackResponse;
    // Puts the method, two headers and the body into one line, so a single request checks all of
    // them.
    server.handle("POST", "/echo", [](const LoopbackRequest& request) {
      std::string text = request.method + " " + request.header("user-agent") + " " + request.header("x-app") + " " +
                         request.body;
      return LoopbackResponse{200, text, "text/plain; charset=utf-8", {{"X-Reply", "yes"}}};
    });
    server.handle("GET", "/redirect", [this](const LoopbackRequest&) {
      return LoopbackResponse{302, "", "text/plain", {{"Location", server.url("/final")}}};
    });
    server.handle("GET", "/final", [](const LoopbackRequest&) { return LoopbackResponse{200, "arrived", "text/plain", {}}; });
    server.handle("GET", "/to-file", [](const LoopbackRequest&) {
      return LoopbackResponse{302, "", "text/plain", {{"Location", "file:///etc/hostname"}}};
    });
    // The handler holds its own reference to the gate and blocks its server thread until the gate
    // opens or the wait times out.
    server.handle("GET", "/slow", [gate = gate](const LoopbackRequest&) {
      gate->wait();
      return LoopbackResponse{200, "late", "text/plain", {}};
    });
    server.start();
  }
  // Opening the gate releases any /slow handler still waiting before the fixture and its server
  // are destroyed.
  void TearDown() override { gate->open(); }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  test_support::LoopbackServer server;
};

}  // namespace

TEST_F(URLSessionTest, RequestCarriesConfigurationHeadersUnlessItSetsItsOwn) {
  auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
  // The configuration spells X-App differently from the request's x-app. The expected echo shows
  // the request's own value winning, so header names compare without regard to case.
  configuration->setHTTPAdditionalHeaders({{"user-agent", "VELTARO/7"}, {"X-App", "configured"}});
  auto queue = DispatchQueue::make("delegate");
  auto session = URLSession::sessionWithConfiguration(configuration, queue);
  configuration->setHTTPAdditionalHeaders({});  // the session took a copy

  auto request = requestFor(server.url("/echo"));
  request.setHTTPMethod("POST");
  request.setValue("own", "x-app");
  request.setHTTPBody(Data::fromString("payload"));
  auto outcome = load(session, request);

  std::lock_guard lock(outcome->mutex);
  ASSERT_EQ(outcome->error, nullptr) << outcome->error->description();
  EXPECT_TRUE(outcome->onDelegateQueue);
  // User-agent comes from the configuration, x-app from the request, and the body as sent.
  EXPECT_EQ(outcome->data->toString(), "POST VELTARO/7 own payload");
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(outcome->response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->valueForHTTPHeaderField("x-reply"), "yes");
  // The charset parameter is not part of mimeType.
  EXPECT_EQ(http->mimeType(), "text/plain");
}

TEST_F(URLSessionTest, ServerAnswersAreResponsesAndRedirectsAreFollowed) {
  // A 404 arrives as a response, not an error. The redirect's response reports the final URL.
  auto session = URLSession::sharedSession();
  struct Case {
    std::string path;
    int status;
    std::string finalPath;
  } cases[] = {{"/missing", 404, "/missing"}, {"/redirect", 200, "/final"}};
  for (const auto& each : cases) {
    auto outcome = load(session, requestFor(server.url(each.path)));
    std::lock_guard lock(outcome->mutex);
    ASSERT_EQ(outcome->error, nullptr) << each.path;
    auto http = std::dynamic_pointer_cast<HTTPURLResponse>(outcome->response);
    EXPECT_EQ(http->statusCode(), each.status) << each.path;
    EXPECT_EQ(http->url().absoluteString(), server.url(each.finalPath));
  }
}

TEST_F(URLSessionTest, FailuresBecomeURLErrors) {
  std::string closedPort;
  {
    // The server is started and then destroyed, so the saved URL points at a port it no longer
    // serves.
    test_support::LoopbackServer closed;
    closed.start();
    closedPort = closed.url("/nothing");
  }
  auto slow = requestFor(server.url("/slow"));
  // 0.2 s is far shorter than the gate's wait, so /slow times out.
  slow.setTimeoutInterval(0.2);
  auto capped = [](URLRequest request) {
    // A cap of 3 bytes is below the 7-byte "arrived" body of /final, and the expected error shows
    // the file fixture is over it too.
    request.setMaximumContentLength(3);
    return request;
  };
  struct Case {
    URLRequest request;
    int64_t code;
  } cases[] = {
      {slow, kNSURLErrorTimedOut},
      {requestFor(closedPort), kNSURLErrorCannotConnectToHost},
      {requestFor("ftp://127.0.0.1/file"), kNSURLErrorUnsupportedURL},
      {URLRequest(URL::fileURLWithPath("/nonexistent/file.txt")), kNSURLErrorFileDoesNotExist},
      {requestFor(server.url("/to-file")), kNSURLErrorUnsupportedURL},
      {capped(requestFor(server.url("/final"))), kNSURLErrorDataLengthExceedsMaximum},
      {capped(URLRequest(URL::fileURLWithPath(test_support::fixturePath("hls/clear/master.m3u8")))),
       kNSURLErrorDataLengthExceedsMaximum},
  };
  for (const auto& each : cases) {
    auto outcome = load(URLSession::sharedSession(), each.request);
    std::lock_guard lock(outcome->mutex);
    ASSERT_NE(outcome->error, nullptr) << each.request.url().absoluteString();
    EXPECT_EQ(outcome->error->domain(), kNSURLErrorDomain);
    EXPECT_EQ(outcome->error->code(), each.code) << each.request.url().absoluteString();
    // A failed load gives no data at all, not empty data.
    EXPECT_FALSE(outcome->data.has_value());
  }
}

TEST_F(URLSessionTest, CancelEndsTheTaskOnceWithTheCancelledError) {
  URLSessionDataTaskPtr task;
  auto outcome = start(URLSession::sharedSession(), requestFor(server.url("/slow")), &task);
  // Cancelled right after resume. The gate opens only after the completion ran, so the server's
  // late answer must not cause a second call.
  task->cancel();
  ASSERT_TRUE(waitDone(outcome));
  gate->open();
  EXPECT_EQ(task->state(), URLSessionDataTask::State::completed);
  std::lock_guard lock(outcome->mutex);
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->error->code(), kNSURLErrorCancelled);
}

TEST_F(URLSessionTest, CancelEndsOnlyItsOwnTaskAmongTasksSideBySide) {
  std::vector<URLSessionDataTaskPtr> tasks(6);
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (auto& task : tasks) outcomes.push_back(start(URLSession::sharedSession(), requestFor(server.url("/slow")), &task));
  // Waits until the server holds all six requests, so each cancel hits a request in flight.
  ASSERT_TRUE(test_support::pumpUntil([&] { return server.requestsFor("/slow").size() == tasks.size(); }));
  // Odd indices are cancelled and must end with the cancelled error; even ones must still get
  // "late" once the gate opens.
  for (size_t index = 1; index < tasks.size(); index += 2) tasks[index]->cancel();
  for (size_t index = 1; index < tasks.size(); index += 2) {
    ASSERT_TRUE(waitDone(outcomes[index])) << index;
    std::lock_guard lock(outcomes[index]->mutex);
    EXPECT_EQ(outcomes[index]->error->code(), kNSURLErrorCancelled) << index;
  }
  gate->open();
  for (size_t index = 0; index < tasks.size(); index += 2) {
    ASSERT_TRUE(waitDone(outcomes[index])) << index;
    std::lock_guard lock(outcomes[index]->mutex);
    EXPECT_FALSE(outcomes[index]->error) << index;
    EXPECT_EQ(outcomes[index]->data->toString(), "late") << index;
  }
}

TEST_F(URLSessionTest, FileURLIsReadFromDisk) {
  test_support::TemporaryHome home;
  std::string path = home.path() + "/clip.txt";
  std::ofstream(path) << "file body";
  auto outcome = load(URLSession::sharedSession(), URLRequest(URL::fileURLWithPath(path)));
  std::lock_guard lock(outcome->mutex);
  ASSERT_EQ(outcome->error, nullptr);
  EXPECT_EQ(outcome->data->toString(), "file body");
  // 9 is the byte count of "file body".
  EXPECT_EQ(outcome->response->expectedContentLength(), 9);
}

TEST_F(URLSessionTest, DataForRequestWaitsForTheLoadOffTheMainThreadOnly) {
  auto session = URLSession::sharedSession();
  // On the main thread dataForRequest returns the cancelled error instead of blocking.
  auto onMain = session->dataForRequest(requestFor(server.url("/final")));
  ASSERT_FALSE(onMain);
  EXPECT_EQ(onMain.error()->code(), kNSURLErrorCancelled);

  // Off the main thread it waits for the load and follows the redirect to /final.
  auto result = test_support::resultOffMain([&] { return session->dataForRequest(requestFor(server.url("/redirect"))); });
  ASSERT_TRUE(result) << result.error()->description();
  EXPECT_EQ(result->data.toString(), "arrived");
  EXPECT_EQ(result->response->url().absoluteString(), server.url("/final"));
}

// Without its library the loop fails each transfer, body file or not, with an error that names the
// library, and still completes it off the caller's thread; a cancel of such a transfer does nothing.
TEST(HTTPTransferLoopTest, WithoutItsLibraryEveryTransferFailsNamingIt) {
  test_support::TemporaryHome home;
  HTTPTransferLoop loop("libcurl-missing.so.4");
  struct Ended {
    std::mutex mutex;  // guards the fields: written by the completions, read by the test
    std::vector<ErrorPtr> errors;
    bool onCallerThread = false;
  };
  auto ended = std::make_shared<Ended>();
  // Stores the calling thread's id, so each completion can tell whether it ran there.
  auto record = [ended, caller = std::this_thread::get_id()](Result<HTTPTransferResponse> result) {
    std::lock_guard lock(ended->mutex);
    // A success is stored as null, which the loop below rejects.
    ended->errors.push_back(result ? nullptr : result.error());
    ended->onCallerThread = ended->onCallerThread || std::this_thread::get_id() == caller;
  };
  // The expected failing URL below has its query removed.
  HTTPTransferRequest toFile(*URL::fromString("http://127.0.0.1:9/clip?token=secret"));
  toFile.bodyFile = home.path() + "/clip";
  loop.start(HTTPTransferRequest(*URL::fromString("https://example.invalid/")), record);
  // Cancelling this transfer must not stop its completion: both transfers still report an error.
  loop.cancel(loop.start(toFile, record));

  ASSERT_TRUE(test_support::pumpUntil([&] {
    std::lock_guard lock(ended->mutex);
    return ended->errors.size() == 2;
  }));
  std::lock_guard lock(ended->mutex);
  EXPECT_FALSE(ended->onCallerThread);
  std::set<std::string> failingURLs;
  for (const auto& error : ended->errors) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), kNSURLErrorDomain);
    EXPECT_EQ(error->code(), kNSURLErrorUnknown);
    EXPECT_NE(error->localizedDescription().find("libcurl-missing.so.4"), std::string::npos)
        << error->localizedDescription();
    failingURLs.insert(error->userInfo().find(kNSURLErrorFailingURLStringErrorKey)->asString());
  }
  EXPECT_EQ(failingURLs, (std::set<std::string>{"http://127.0.0.1:9/clip", "https://example.invalid/"}));
  // The failed transfer must not leave a body file.
  EXPECT_FALSE(std::filesystem::exists(*toFile.bodyFile));
}

// A completion on the loading thread that moves the body file away and starts the next download, as
// the asset downloader does: every download of the chain lands, in order, off the main thread, and
// no body file is left behind.
TEST_F(URLSessionTest, CompletionOnTheLoadingThreadCanStartTheNextDownload) {
  test_support::TemporaryHome home;
  auto session = URLSession::sessionCompletingOnLoadingThread(URLSessionConfiguration::defaultSessionConfiguration());
  // This session has no delegate queue; completions run on the loading thread.
  EXPECT_EQ(session->delegateQueue(), nullptr);
  constexpr int kDownloads = 12;
  struct Chain {
    std::mutex mutex;  // guards the fields: written by the completions, read by the test
    std::vector<std::string> landed;
    bool offMain = true;
    std::string failure;
  };
  auto chain = std::make_shared<Chain>();
  // Captures download itself by reference, so a completion can start the next index. Even indices
  // load /redirect and odd ones /final, and both end with "arrived".
  std::function<void(int)> download = [&, chain](int index) {
    const std::string path = index % 2 ? "/final" : "/redirect";
    session->downloadTaskWithRequest(requestFor(server.url(path)), [&, chain, index](std::optional<URL> location,
                                                                                     URLResponsePtr, ErrorPtr error) {
      {
        std::lock_guard lock(chain->mutex);
        chain->offMain = chain->offMain && !isMainThread();
        // A failure is recorded and ends the chain, so the wait below stops early instead of
        // timing out.
        if (error || !location) {
          chain->failure = error ? error->description() : "no file";
          return;
        }
        const std::string kept = home.path() + "/landed-" + std::to_string(index);
        // Moving the file out of the temporary directory lets the final check expect that
        // directory to be empty.
        std::filesystem::rename(location->path(), kept);
        chain->landed.push_back(kept);
      }
      // Started after the lock scope closes, so the chain's mutex is not held while the next task
      // starts.
      if (index + 1 < kDownloads) download(index + 1);
    })->resume();
  };
  download(0);

  ASSERT_TRUE(test_support::pumpUntil([&] {
    std::lock_guard lock(chain->mutex);
    return chain->landed.size() == kDownloads || !chain->failure.empty();
  }));
  std::lock_guard lock(chain->mutex);
  ASSERT_EQ(chain->failure, "");
  EXPECT_TRUE(chain->offMain);
  for (int index = 0; index < kDownloads; ++index) {
    EXPECT_EQ(chain->landed[index], home.path() + "/landed-" + std::to_string(index));
    std::ifstream file(chain->landed[index]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "arrived");
  }
  // Checks that no body file of the twelve downloads is left in the temporary directory.
  EXPECT_TRUE(std::filesystem::is_empty(FileManager::defaultManager().temporaryDirectory().path()));
}
