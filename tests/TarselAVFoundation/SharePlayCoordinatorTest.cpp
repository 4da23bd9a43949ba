/*
 * Exercises SharePlayCoordinator against a simulated group-activities system. It covers starting
 * SharePlay on this device, joining sessions other participants start, handing their videos to the
 * join callback, leaving, invalidation, FaceTime call changes and concurrent calls. Each test gets
 * a fresh coordinator whose activation tasks run on a queue the test drains with an empty sync. A
 * Calls record, filled by the coordinator's callbacks from any thread, holds what was reported.
 * Main-loop deliveries are awaited with pumpUntil, and session work with waitUntilPublished.
 */
#include "TarselAVFoundation/SharePlayCoordinator.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "tests/support/GroupActivitiesScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"

using namespace tarsel;
using platform::GroupActivityActivationResult;
using test_support::pumpUntil;

namespace {

using JoinArguments = std::vector<std::optional<std::string>>;

// Everything the coordinator's callbacks were told, from whichever thread told it.
struct Calls {
  std::mutex mutex;  // guards the records below
  std::vector<JoinArguments> joins;
  std::vector<bool> sessionActive;
  std::vector<bool> faceTimeCall;
  // Set once any FaceTime callback runs off the main thread; stays set afterwards.
  bool faceTimeOffMain = false;

  // Returns a copy taken under the lock, so tests compare a stable snapshot while callbacks may
  // still append.
  std::vector<JoinArguments> joinsSoFar() {
    std::lock_guard lock(mutex);
    return joins;
  }
  std::vector<bool> sessionActiveSoFar() {
    std::lock_guard lock(mutex);
    return sessionActive;
  }
  std::vector<bool> faceTimeCallSoFar() {
    std::lock_guard lock(mutex);
    return faceTimeCall;
  }
};

// The lambdas capture the shared_ptr, so the record stays alive for any callback that fires after
// the fixture has replaced calls_ in renew.
void record(SharePlayCoordinator& coordinator, const std::shared_ptr<Calls>& calls) {
  coordinator.setJoinSessionCallback([calls](const JoinArguments& arguments) {
    std::lock_guard lock(calls->mutex);
    calls->joins.push_back(arguments);
  });
  coordinator.setHasActiveSessionChangedCallback([calls](bool active) {
    std::lock_guard lock(calls->mutex);
    calls->sessionActive.push_back(active);
  });
  coordinator.setHasActiveFaceTimeCallChangedCallback([calls](bool active) {
    std::lock_guard lock(calls->mutex);
    calls->faceTimeCall.push_back(active);
    // With |= a single off-main delivery stays visible even if later ones run on main.
    calls->faceTimeOffMain |= !platform::isMainThread();
  });
}

// The defaults describe a session started elsewhere: edit language "en" and identifier
// "remote-id". There is no image URI, so no preview load is attempted.
SharePlayVideo video(const std::string& url, std::optional<std::string> editLanguage = "en",
                     std::string sessionIdentifier = "remote-id") {
  return SharePlayVideo{std::nullopt, std::move(editLanguage), std::move(sessionIdentifier), "Episode 1", "The Show",
                        *platform::URL::fromString(url)};
}

const std::string kFirstUrl = "https://cdn.example/first/master.m3u8";
const std::string kSecondUrl = "https://cdn.example/second/master.m3u8";

class SharePlayCoordinatorTest : public ::testing::Test {
 protected:
  // The constructor prepares the first coordinator; looped tests call renew again after
  // simulation().reset() so each case starts clean.
  SharePlayCoordinatorTest() { renew(); }

  // A fresh coordinator with fresh records, its activation tasks on a queue the test can wait for.
  void renew() {
    calls_ = std::make_shared<Calls>();
    tasks_ = platform::DispatchQueue::make("test.shareplay.tasks");
    coordinator_ = SharePlayCoordinator::make(tasks_);
    record(*coordinator_, calls_);
  }
  // Waiting for an empty block on the task queue lets activation tasks queued earlier run before
  // the test checks their effects.
  void waitForTasks() { tasks_->sync([] {}); }
  std::shared_ptr<platform::AnyGroupSession> startFromParticipant(const SharePlayVideo& watched) {
    return simulation().startSessionFromParticipant(SharePlayActivity{watched});
  }
  platform::GroupActivitiesSimulation& simulation() { return scope_.simulation(); }
  // Starts SharePlay on this device with no image URI. A returned error means it failed before any
  // task was queued.
  std::optional<SharePlayError> start(const std::string& url, std::optional<std::string> editLanguage = "en") {
    return coordinator_->startSharePlay(url, std::move(editLanguage), std::nullopt, "Episode 1", "The Show");
  }

  std::shared_ptr<Calls> calls_;
  std::shared_ptr<platform::DispatchQueue> tasks_;
  std::shared_ptr<SharePlayCoordinator> coordinator_;
  test_support::GroupActivitiesScope scope_;  // last: ends the sessions while the records still exist
};

}  // namespace

// Each non-URL fails synchronously, even with a call active. Afterwards no metadata has been
// presented and no session created.
TEST_F(SharePlayCoordinatorTest, AVideoUriThatIsNotAURLFailsAtOnceAndStartsNothing) {
  simulation().setFaceTimeCallActive(true);
  for (const char* uri : {"", "two words", "http://[unclosed"}) {
    EXPECT_EQ(start(uri), SharePlayError::invalidVideoUri) << uri;
  }
  waitForTasks();
  EXPECT_TRUE(simulation().presentedMetadata().empty());
  EXPECT_TRUE(simulation().sessions().empty());
}

TEST_F(SharePlayCoordinatorTest, TheStartingDeviceJoinsItsSessionWithoutBeingHandedItsOwnVideo) {
  // Ten fresh attempts, each of which must report the session active exactly once and never call
  // the join callback for its own start.
  for (int attempt = 0; attempt < 10; ++attempt) {
    simulation().reset();
    renew();
    simulation().setFaceTimeCallActive(true);
    coordinator_->startSessionListener();
    ASSERT_EQ(start(kFirstUrl), std::nullopt);
    // The active report arrives asynchronously, so the main loop is pumped until the first one is
    // recorded.
    ASSERT_TRUE(pumpUntil([&] { return !calls_->sessionActiveSoFar().empty(); }));
    EXPECT_EQ(calls_->sessionActiveSoFar(), std::vector<bool>{true});
    ASSERT_TRUE(calls_->joinsSoFar().empty()) << "attempt " << attempt;
  }
  // reset at the top of each attempt leaves only the last attempt's session in the simulation.
  ASSERT_EQ(simulation().sessions().size(), 1u);
  auto session = simulation().sessions()[0];
  session->waitUntilPublished();
  EXPECT_EQ(session->state().kind, platform::GroupSessionState::Kind::joined);
  EXPECT_EQ(coordinator_->groupSession()->erased(), session);
  auto shared = SharePlayActivity::decode(session->activityPayload())->video;
  // The shared video carries "unknown" because no session identifier was set on the coordinator
  // before starting.
  EXPECT_EQ(shared.sessionIdentifier, "unknown");
  EXPECT_EQ(shared.url.absoluteString(), kFirstUrl);
  EXPECT_EQ(shared.title, "The Show");
  EXPECT_EQ(simulation().presentedMetadata().back().subtitle, "Episode 1");
}

TEST_F(SharePlayCoordinatorTest, DeclinedOrFailedActivationChangesNothing) {
  const struct {
    const char* name;
    bool call;
    std::optional<GroupActivityActivationResult> answer;
    bool activationFails;
  } cases[] = {
      {"no call: activation disabled", false, std::nullopt, false},
      {"cancelled by the user", true, GroupActivityActivationResult::cancelled, false},
      {"activation fails", true, std::nullopt, true},
  };
  for (const auto& testCase : cases) {
    simulation().reset();
    renew();
    test_support::LogCapture log;
    simulation().setFaceTimeCallActive(testCase.call);
    simulation().setPrepareForActivationAnswer(testCase.answer);
    if (testCase.activationFails) simulation().setActivationFailure(platform::Error::make("test", 1));
    coordinator_->startSessionListener();
    // Only a failed activation is an outcome the caller hears; a declined one is the user's choice.
    std::optional<std::optional<SharePlayError>> outcome;
    coordinator_->startSharePlay(kFirstUrl, "en", std::nullopt, "Episode 1", "The Show",
                                 [&](std::optional<SharePlayError> error) { outcome = error; });
    waitForTasks();
    EXPECT_TRUE(simulation().sessions().empty()) << testCase.name;
    EXPECT_EQ(log.contains("could not be activated"), testCase.activationFails) << testCase.name;
    ASSERT_TRUE(outcome) << testCase.name;
    EXPECT_EQ(*outcome, testCase.activationFails ? std::optional(SharePlayError::failedToActivateActivity)
                                                 : std::nullopt)
        << testCase.name;

    // The coordinator holds no activity, so a session with that very video is handed over.
    startFromParticipant(video(kFirstUrl, "en", "unknown"));
    // The joined video has identifier "unknown", exactly what a start from this device would have
    // published, so a join shows the failed or declined start kept nothing.
    EXPECT_EQ(calls_->joinsSoFar(), (std::vector<JoinArguments>{{kFirstUrl, "en"}})) << testCase.name;
  }
}

TEST_F(SharePlayCoordinatorTest, ASessionFromAnotherParticipantIsJoinedAndItsVideosHandedOver) {
  coordinator_->startSessionListener();
  auto session = startFromParticipant(video(kFirstUrl, "de"));
  session->waitUntilPublished();
  EXPECT_EQ(calls_->joinsSoFar(), (std::vector<JoinArguments>{{kFirstUrl, "de"}}));
  EXPECT_EQ(calls_->sessionActiveSoFar(), std::vector<bool>{true});
  EXPECT_EQ(session->state().kind, platform::GroupSessionState::Kind::joined);
  // Joining adds the local participant, which the simulation lists last.
  EXPECT_EQ(session->activeParticipants().back().id, "local");

  // Publishing the same video again reports the session active but makes no second join. The
  // changed video is handed over with its absent edit language, giving two joins and three active
  // reports.
  session->setActivityPayload(SharePlayActivity{video(kFirstUrl, "de")}.encode());
  session->setActivityPayload(SharePlayActivity{video(kSecondUrl, std::nullopt)}.encode());
  session->waitUntilPublished();
  EXPECT_EQ(calls_->joinsSoFar(), (std::vector<JoinArguments>{{kFirstUrl, "de"}, {kSecondUrl, std::nullopt}}));
  EXPECT_EQ(calls_->sessionActiveSoFar(), (std::vector<bool>{true, true, true}));
}

TEST_F(SharePlayCoordinatorTest, StartingWhileJoinedReplacesTheSessionsVideoOnlyWhenItDiffers) {
  coordinator_->startSessionListener();
  // This identifier equals the one in the participant's video, so starting with the same URL
  // builds an equal video.
  coordinator_->setSessionIdentifier("remote-id");
  auto session = startFromParticipant(video(kFirstUrl));

  // An equal video changes nothing, so the session is still reported active only once.
  start(kFirstUrl);
  waitForTasks();
  session->waitUntilPublished();
  EXPECT_EQ(calls_->sessionActiveSoFar().size(), 1u);

  // A different video replaces the joined session's payload instead of presenting a new activity.
  // The join callback receives the new video too.
  start(kSecondUrl, std::nullopt);
  waitForTasks();
  session->waitUntilPublished();
  EXPECT_EQ(SharePlayActivity::decode(session->activityPayload())->video, video(kSecondUrl, std::nullopt));
  EXPECT_EQ(calls_->joinsSoFar(), (std::vector<JoinArguments>{{kFirstUrl, "en"}, {kSecondUrl, std::nullopt}}));
  EXPECT_TRUE(simulation().presentedMetadata().empty());
}

TEST_F(SharePlayCoordinatorTest, LeavingWithoutASessionOnlyReportsInactive) {
  // Without a session, leaving returns no error and still reports inactive exactly once.
  EXPECT_EQ(coordinator_->leaveSession(), std::nullopt);
  EXPECT_EQ(calls_->sessionActiveSoFar(), std::vector<bool>{false});
  EXPECT_EQ(coordinator_->groupSession(), nullptr);
}

TEST_F(SharePlayCoordinatorTest, LeavingEndsTheSessionWhenAloneAndLeavesItOtherwise) {
  const struct {
    bool alone;
    int64_t reason;
  } cases[] = {{true, platform::kGroupSessionEndedError}, {false, platform::kGroupSessionLeftError}};
  for (const auto& testCase : cases) {
    simulation().reset();
    renew();
    coordinator_->startSessionListener();
    auto session = startFromParticipant(video(kFirstUrl));
    session->waitUntilPublished();
    // front() is the participant who started the session, since the local one was appended last;
    // removing it leaves this device alone.
    if (testCase.alone) session->removeParticipant(session->activeParticipants().front());

    coordinator_->leaveSession();
    session->waitUntilPublished();
    EXPECT_EQ(session->state().reason->code(), testCase.reason);
    // In both cases the join's true is followed by two inactive reports.
    EXPECT_EQ(calls_->sessionActiveSoFar(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(coordinator_->groupSession(), nullptr);
  }
}

TEST_F(SharePlayCoordinatorTest, AnInvalidatedSessionIsClearedAndItsVideoForgotten) {
  coordinator_->startSessionListener();
  std::mutex mutex;
  std::vector<bool> published;  // guarded by mutex: whether each published group session is present
  // The sink receives every published group session, including null when the session is cleared.
  auto token = coordinator_->sinkGroupSession([&](const SharePlayCoordinator::GroupSessionPtr& session) {
    std::lock_guard lock(mutex);
    published.push_back(session != nullptr);
  });
  auto first = startFromParticipant(video(kFirstUrl));
  // The checks run without waiting, so the clearing must be visible as soon as invalidate returns.
  first->invalidate(platform::Error::make(platform::kGroupSessionErrorDomain, platform::kGroupSessionCallEndedError));
  EXPECT_EQ(calls_->sessionActiveSoFar(), (std::vector<bool>{true, false}));
  EXPECT_EQ(coordinator_->groupSession(), nullptr);

  auto second = startFromParticipant(video(kFirstUrl));
  EXPECT_EQ(calls_->joinsSoFar().size(), 2u);
  std::lock_guard lock(mutex);
  // Trace: null published on subscribing, then the first session, null after its invalidation,
  // then the second session.
  EXPECT_EQ(published, (std::vector<bool>{false, true, false, true}));
}

TEST_F(SharePlayCoordinatorTest, ANewerSessionReplacesTheOlderWhoseEndNoLongerCounts) {
  coordinator_->startSessionListener();
  auto older = startFromParticipant(video(kFirstUrl));
  auto newer = startFromParticipant(video(kSecondUrl));
  // The older session is invalidated after the newer one was joined, so its end must not clear the
  // newer one or report inactive. Its later payload change must not be handed over.
  older->invalidate(platform::Error::make(platform::kGroupSessionErrorDomain, platform::kGroupSessionEndedError));
  older->setActivityPayload(SharePlayActivity{video("https://cdn.example/third.m3u8")}.encode());
  older->waitUntilPublished();
  EXPECT_EQ(coordinator_->groupSession()->erased(), newer);
  EXPECT_EQ(calls_->sessionActiveSoFar(), (std::vector<bool>{true, true}));
  EXPECT_EQ(calls_->joinsSoFar(), (std::vector<JoinArguments>{{kFirstUrl, "en"}, {kSecondUrl, "en"}}));
}

TEST_F(SharePlayCoordinatorTest, TheListenerStartsOnce) {
  coordinator_->startSessionListener();
  // The second call has no effect: one session still gives a single active report.
  coordinator_->startSessionListener();
  startFromParticipant(video(kFirstUrl))->waitUntilPublished();
  EXPECT_EQ(calls_->sessionActiveSoFar(), std::vector<bool>{true});
}

TEST_F(SharePlayCoordinatorTest, FaceTimeCallChangesReachTheCallbackEvenAfterASessionEnded) {
  simulation().setFaceTimeCallActive(true);
  // The call state reaches the callback asynchronously, so the main loop is pumped until it
  // arrives.
  ASSERT_TRUE(pumpUntil([&] { return calls_->faceTimeCallSoFar() == std::vector<bool>{true}; }));
  EXPECT_TRUE(coordinator_->hasActiveFaceTimeCall());
  // A second coordinator, made with default arguments, also reports the active call.
  EXPECT_TRUE(SharePlayCoordinator::make()->hasActiveFaceTimeCall());

  coordinator_->startSessionListener();
  startFromParticipant(video(kFirstUrl));
  // Ending the call also ends the joined session, which adds an inactive report after the active
  // one.
  simulation().setFaceTimeCallActive(false);
  ASSERT_TRUE(pumpUntil([&] { return calls_->faceTimeCallSoFar().size() == 2; }));
  EXPECT_FALSE(coordinator_->hasActiveFaceTimeCall());
  EXPECT_EQ(calls_->sessionActiveSoFar(), (std::vector<bool>{true, false}));

  coordinator_->setHasActiveFaceTimeCall(false);
  // Setting the value directly calls the callback synchronously, even when the value is unchanged.
  EXPECT_EQ(calls_->faceTimeCallSoFar(), (std::vector<bool>{true, false, false}));
  std::lock_guard lock(calls_->mutex);
  // Every FaceTime callback, whether from the simulation or the direct setter, ran on the main
  // thread.
  EXPECT_FALSE(calls_->faceTimeOffMain);
}

TEST_F(SharePlayCoordinatorTest, CallsFromManyThreadsLeaveThePublishedSessionConsistent) {
  simulation().setFaceTimeCallActive(true);
  coordinator_->startSessionListener();
  std::mutex mutex;
  SharePlayCoordinator::GroupSessionPtr lastPublished;  // guarded by mutex
  auto token = coordinator_->sinkGroupSession([&](const SharePlayCoordinator::GroupSessionPtr& session) {
    std::lock_guard lock(mutex);
    lastPublished = session;
  });
  // Three threads work at once. One starts with rotating identifiers and URLs, one leaves and
  // swaps the join callback, and one reads. Meanwhile the main thread starts 30 sessions and
  // invalidates every third.
  constexpr int kCalls = 200;
  std::vector<std::thread> callers;
  callers.emplace_back([&] {
    for (int i = 0; i < kCalls; ++i) {
      coordinator_->setSessionIdentifier("id-" + std::to_string(i % 3));
      start(i % 2 ? kFirstUrl : kSecondUrl);
    }
  });
  callers.emplace_back([&] {
    for (int i = 0; i < kCalls; ++i) {
      coordinator_->leaveSession();
      coordinator_->setJoinSessionCallback([](const JoinArguments&) {});
    }
  });
  callers.emplace_back([&] {
    // The comma operator makes both reads; the void casts discard their results.
    for (int i = 0; i < kCalls; ++i) (void)coordinator_->groupSession(), (void)coordinator_->hasActiveFaceTimeCall();
  });
  for (int round = 0; round < 30; ++round) {
    auto session = startFromParticipant(video(round % 2 ? kFirstUrl : kSecondUrl));
    if (round % 3 == 0) session->invalidate(platform::Error::make("test", round));
  }
  for (auto& caller : callers) caller.join();
  // Draining the task queue and every session means no publication is still in flight when the
  // values are compared.
  waitForTasks();
  for (const auto& session : simulation().sessions()) session->waitUntilPublished();

  std::lock_guard lock(mutex);
  // Whatever order the calls ran in, the last session the sink saw must equal the one the
  // coordinator reports.
  EXPECT_EQ(lastPublished, coordinator_->groupSession());
}
