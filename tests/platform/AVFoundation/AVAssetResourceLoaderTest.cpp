/*
 * Checks that the resource loader hands each key request to its delegate on the queue given with
 * that delegate, and how the request ends once the delegate answers. A table-driven test covers
 * three delegate answers: waiting, declining, and finishing the request before declining. A second
 * test covers a loader with no delegate and a loader whose delegate has been released.
 * FixedDelegate returns a fixed answer and records, in an atomic flag, whether it ran on its own
 * queue; the test polls that flag from the main loop.
 */
#include "platform/AVFoundation/AVAssetResourceLoader.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/AVFoundation/AVError.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace platform;

// Answers with a fixed choice, optionally finishing the request first, and notes its queue.
class FixedDelegate : public AVAssetResourceLoaderDelegate {
 public:
  // answer is returned from every call, and finishFirst makes the call finish the request itself
  // before answering, so a test can see which ending wins.
  FixedDelegate(std::shared_ptr<DispatchQueue> queue, bool answer, bool finishFirst)
      : queue_(std::move(queue)), answer_(answer), finishFirst_(finishFirst) {}

  bool shouldWaitForLoadingOfRequestedResource(const std::shared_ptr<AVAssetResourceLoader>&,
                                               const std::shared_ptr<AVAssetResourceLoadingRequest>& request) override {
    // The flag is written on the delegate queue and read from the test thread, which is why the
    // field is atomic; the test waits on it as the sign that the delegate was called.
    askedOnQueue = queue_->isCurrent();
    if (finishFirst_) request->finishLoading();
    return answer_;
  }

  std::atomic<bool> askedOnQueue = false;

 private:
  std::shared_ptr<DispatchQueue> queue_;
  bool answer_;
  bool finishFirst_;
};

// Converts an AVError code to int64_t, so the assertions compare values of the same type as the
// error code.
int64_t code(AVError::Code code) { return static_cast<int64_t>(code); }

TEST(AVAssetResourceLoaderTest, AsksTheDelegateOnItsQueueAndFailsARequestItLeavesOpen) {
  // finishedWith names the error the request should end with. The third row expects
  // noContentKeyResponse rather than resourceLoadingRefused, because the delegate's own
  // finishLoading runs before it declines.
  struct Case {
    const char* name;
    bool answer;
    bool finishFirst;
    std::optional<AVError::Code> finishedWith;  // none: still waiting
  } cases[] = {
      {"waits", true, false, std::nullopt},
      {"declines", false, false, AVError::Code::resourceLoadingRefused},
      {"finishes and declines", false, true, AVError::Code::noContentKeyResponse},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh queue, delegate and loader, so no flag or request state carries over
    // from the case before.
    auto queue = DispatchQueue::make("loader delegate");
    auto delegate = std::make_shared<FixedDelegate>(queue, c.answer, c.finishFirst);
    auto loader = std::make_shared<AVAssetResourceLoader>();
    loader->setDelegate(delegate, queue);
    std::atomic<int> finished = 0;
    // finished counts completion calls: a waiting request should see none, and a finished request
    // exactly one.
    auto request = loader->requestKey(*URL::fromString("skd://keys.example.com/t"), [&](ErrorPtr) { ++finished; });
    ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->askedOnQueue.load(); })) << c.name;
    // An empty sync waits out the work already queued on the delegate queue, including the rest of
    // the block that asked the delegate, so the loader has acted on the answer before the checks
    // read it.
    queue->sync([] {});
    EXPECT_EQ(request->isFinished(), c.finishedWith.has_value()) << c.name;
    EXPECT_EQ(finished, c.finishedWith ? 1 : 0) << c.name;
    if (c.finishedWith) {
      EXPECT_EQ(request->contentKeyError()->code(), code(*c.finishedWith)) << c.name;
    }
  }
}

TEST(AVAssetResourceLoaderTest, RequestWithoutADelegateFails) {
  auto loader = std::make_shared<AVAssetResourceLoader>();
  // With no delegate set, the result is checked at once without pumping, so the request must
  // already be refused when requestKey returns.
  auto request = loader->requestKey(*URL::fromString("skd://keys.example.com/t"));
  EXPECT_EQ(request->error()->code(), code(AVError::Code::resourceLoadingRefused));

  auto released = std::make_shared<FixedDelegate>(DispatchQueue::global(), true, false);
  loader->setDelegate(released, DispatchQueue::global());
  // Resetting the test's only shared_ptr leaves the loader pointing at a delegate that no longer
  // exists. The test expects a new request to be refused just as with no delegate, but this time
  // it pumps until the request finishes.
  released.reset();
  request = loader->requestKey(*URL::fromString("skd://keys.example.com/t"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return request->isFinished(); }));
  EXPECT_EQ(request->error()->code(), code(AVError::Code::resourceLoadingRefused));
}

}  // namespace
