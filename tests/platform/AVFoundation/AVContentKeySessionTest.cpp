/*
 * Tests the content key session against a simulated license server and key system. Requests reach
 * a recording delegate on that delegate's queue, licences answer them, a persistable key round
 * trip can answer a later request, and recipients and delegates attach and detach.
 * RecordingKeySessionDelegate stores every callback under a mutex and tracks whether the request
 * callbacks ran on its queue. The fixture resets the shared simulated key system before and after
 * each test and wires up the delegate in SetUp. keyRequestData builds the request data for a title
 * and pumps until its completion fires; the tests then pass that data to handleLicenseRequest.
 */
#include "platform/AVFoundation/AVContentKeySession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/AVFoundation/AVError.h"
#include "platform/AVFoundation/AVStreamingContentKeyOptions.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace platform;

// Records the session's callbacks and the queue each arrived on.
class RecordingKeySessionDelegate : public AVContentKeySessionDelegate {
 public:
  void didProvideContentKeyRequest(const std::shared_ptr<AVContentKeySession>&,
                                   const std::shared_ptr<AVContentKeyRequest>& keyRequest) override {
    std::lock_guard lock(mutex);
    requests.push_back(keyRequest);
    // onDelegateQueue only ever goes from true to false, so a single request callback off the
    // queue leaves it false for the rest of the test.
    onDelegateQueue = onDelegateQueue && queue->isCurrent();
  }
  void didProvidePersistableContentKeyRequest(
      const std::shared_ptr<AVContentKeySession>&,
      const std::shared_ptr<AVPersistableContentKeyRequest>& keyRequest) override {
    std::lock_guard lock(mutex);
    persistableRequests.push_back(keyRequest);
    onDelegateQueue = onDelegateQueue && queue->isCurrent();
  }
  void didUpdatePersistableContentKey(const std::shared_ptr<AVContentKeySession>&, const Data& key,
                                      const Value& identifier) override {
    std::lock_guard lock(mutex);
    updates.emplace_back(key, identifier);
  }

  // Sums all three kinds of record, so the waits for a count of 2 or 4 also include persistable
  // requests and updates.
  size_t requestCount() {
    std::lock_guard lock(mutex);
    return requests.size() + persistableRequests.size() + updates.size();
  }

  std::shared_ptr<DispatchQueue> queue = DispatchQueue::make("LicenseDelegateQueue");
  std::mutex mutex;  // guards the records below, written on the delegate queue
  std::vector<std::shared_ptr<AVContentKeyRequest>> requests;
  std::vector<std::shared_ptr<AVPersistableContentKeyRequest>> persistableRequests;
  std::vector<std::pair<Data, Value>> updates;
  bool onDelegateQueue = true;
};

class AVContentKeySessionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resets the shared simulated key system so state left by an earlier test does not carry in;
    // TearDown does the same on the way out.
    SimulatedKeySystem::shared().reset();
    session->setDelegate(delegate, delegate->queue);
  }
  void TearDown() override { SimulatedKeySystem::shared().reset(); }

  // Key request data of request for a title, waited for.
  Data keyRequestData(const std::shared_ptr<AVContentKeyRequest>& request, const std::string& title, bool persistent) {
    std::optional<Dictionary> options;
    // Only the persistent case passes options, which ask for a persistent key; otherwise options
    // stay empty.
    if (persistent) options = Dictionary{{kAVAssetResourceLoadingRequestStreamingContentKeyRequestRequiresPersistentKey, true}};
    std::mutex mutex;
    std::optional<Data> made;
    bool done = false;
    request->makeStreamingContentKeyRequestData(server.settings().applicationCertificate,
                                                Data::fromString(title), options,
                                                [&](std::optional<Data> data, ErrorPtr) {
                                                  std::lock_guard lock(mutex);
                                                  made = std::move(data);
                                                  done = true;
                                                });
    EXPECT_TRUE(test_support::pumpUntil([&] {
      std::lock_guard lock(mutex);
      return done;
    }));
    // If no data was produced, an empty Data is returned, after EXPECT_TRUE has recorded any
    // failure to finish waiting.
    return made.value_or(Data());
  }

  LicenseServer server;
  std::shared_ptr<AVContentKeySession> session = AVContentKeySession::make(kAVContentKeySystemFairPlayStreaming);
  std::shared_ptr<RecordingKeySessionDelegate> delegate = std::make_shared<RecordingKeySessionDelegate>();
};

TEST_F(AVContentKeySessionTest, StreamingKeyRequestIsAnsweredWithItsLicence) {
  std::atomic<int> resolutions = 0;
  // The error starts as a placeholder, so the EXPECT_FALSE below proves the callback really
  // replaced it with null.
  ErrorPtr resolvedError = Error::make("unset", 0);
  auto request = session->requestContentKey(Value("title-1"), [&](ErrorPtr error) {
    resolvedError = error;
    ++resolutions;
  });
  // Adds a second request with a null identifier, so the delegate should see two requests, the
  // second with a null identifier.
  session->processContentKeyRequest(Value(), std::nullopt);
  ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->requestCount() == 2; }));
  EXPECT_TRUE(delegate->onDelegateQueue);
  EXPECT_EQ(delegate->requests[0], request);
  EXPECT_TRUE(delegate->requests[1]->identifier().isNull());

  // The licence is made from this request's own key request data for the same title.
  Data license = server.handleLicenseRequest(keyRequestData(request, "title-1", false)).value();
  request->processContentKeyResponse(AVContentKeyResponse::contentKeyResponseWithFairPlayStreamingKeyResponseData(license));
  EXPECT_EQ(request->status(), AVContentKeyRequestStatus::receivedResponse);
  EXPECT_EQ(request->responseData(), license);
  EXPECT_EQ(resolutions, 1);
  EXPECT_FALSE(resolvedError);

  // A decided request keeps its answer.
  request->processContentKeyResponseError(Error::make("Late", 1));
  EXPECT_EQ(request->status(), AVContentKeyRequestStatus::receivedResponse);
  EXPECT_EQ(request->answerCount(), 2);
  EXPECT_EQ(resolutions, 1);
}

TEST_F(AVContentKeySessionTest, WrongLicenceFailsTheRequest) {
  auto request = session->requestContentKey(Value("title-1"));
  auto other = session->requestContentKey(Value("title-2"));
  // Request data is made for request, but its licence is never fetched. The licence used belongs
  // to other, so processing it fails with contentKeyForOtherContent.
  keyRequestData(request, "title-1", false);
  Data otherLicense = server.handleLicenseRequest(keyRequestData(other, "title-2", false)).value();

  request->processContentKeyResponse(AVContentKeyResponse::contentKeyResponseWithFairPlayStreamingKeyResponseData(otherLicense));
  EXPECT_EQ(request->status(), AVContentKeyRequestStatus::failed);
  EXPECT_EQ(request->error()->code(), static_cast<int64_t>(AVError::Code::contentKeyForOtherContent));
}

TEST_F(AVContentKeySessionTest, PersistableKeyRoadResolvesTheOriginalRequest) {
  std::atomic<int> resolutions = 0;
  auto request = session->requestContentKey(Value("skd://keys.example.com/title-1"), [&](ErrorPtr error) {
    if (!error) ++resolutions;
  });
  // Asking for a persistable request makes the delegate receive one, so the count of 2 is the
  // original request plus the persistable one.
  request->respondByRequestingPersistableContentKeyRequest();
  ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->requestCount() == 2; }));
  auto persistable = delegate->persistableRequests.at(0);
  EXPECT_EQ(request->persistableContentKeyRequest(), persistable);
  EXPECT_EQ(persistable->identifier(), Value("skd://keys.example.com/title-1"));

  // The persistable request's data is built with the persistent-key option, and the resulting
  // licence is converted into a storable key.
  Data license = server.handleLicenseRequest(keyRequestData(persistable, "keys.example.com/title-1", true)).value();
  auto key = persistable->persistableContentKeyFromKeyVendorResponse(license);
  ASSERT_TRUE(key) << key.error()->description();
  persistable->processContentKeyResponse(AVContentKeyResponse::contentKeyResponseWithFairPlayStreamingKeyResponseData(*key));
  EXPECT_EQ(persistable->status(), AVContentKeyRequestStatus::receivedResponse);
  // Answering the persistable request resolved the original request with no error.
  EXPECT_EQ(resolutions, 1);

  // Next run: a new request for the same key is answered from the stored key alone.
  SimulatedKeySystem::shared().relaunch();
  auto later = session->requestContentKey(Value("skd://keys.example.com/title-1"));
  later->processContentKeyResponse(AVContentKeyResponse::contentKeyResponseWithFairPlayStreamingKeyResponseData(*key));
  EXPECT_EQ(later->status(), AVContentKeyRequestStatus::receivedResponse);

  auto updated = session->simulatePersistableContentKeyUpdate(*key, Value("skd://keys.example.com/title-1"));
  ASSERT_TRUE(updated);
  // The four records are the original request, the persistable request, the later request and the
  // update.
  ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->requestCount() == 4; }));
  // The delegate receives the same updated key that simulatePersistableContentKeyUpdate returned.
  EXPECT_EQ(delegate->updates.at(0).first, *updated);
}

TEST_F(AVContentKeySessionTest, ClearedDelegateIsNotCalled) {
  // Hold the delegate queue so the first request is still undelivered when the delegate is cleared.
  std::promise<void> gate;
  delegate->queue->async([opened = gate.get_future().share()] { opened.wait(); });
  session->processContentKeyRequest(Value("title-1"), std::nullopt);
  // The delegate is cleared, with an empty delegate and a null queue, while the first delivery is
  // still held behind the gate.
  session->setDelegate({}, nullptr);
  gate.set_value();
  session->processContentKeyRequest(Value("title-2"), std::nullopt);
  auto marker = std::make_shared<std::atomic<bool>>(false);
  // This marker is queued after both request calls. Once it runs, everything queued before it on
  // the delegate queue has run, so a zero count means neither request reached the delegate.
  delegate->queue->async([marker] { *marker = true; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return marker->load(); }));
  EXPECT_EQ(delegate->requestCount(), 0u);
  // The session still tracks both requests even though the delegate saw neither.
  EXPECT_EQ(session->contentKeyRequests().size(), 2u);
}

TEST_F(AVContentKeySessionTest, RecipientAsksTheSessionItWasAddedToLast) {
  auto recipient = std::make_shared<AVContentKeyRecipient>();
  auto second = AVContentKeySession::make(kAVContentKeySystemFairPlayStreaming);
  session->addContentKeyRecipient(recipient);
  second->addContentKeyRecipient(recipient);
  // After being added to a second session, the recipient reports that session. Removing it there
  // makes it report the first session again, which still lists it.
  EXPECT_EQ(recipient->contentKeySession(), second);
  second->removeContentKeyRecipient(recipient);
  EXPECT_EQ(recipient->contentKeySession(), session);
  EXPECT_EQ(session->contentKeyRecipients().size(), 1u);
  EXPECT_TRUE(second->contentKeyRecipients().empty());
}

}  // namespace
