/*
 * Tests for GroupSession against the simulation owned by GroupActivitiesScope. Sessions are handed
 * to forEachSession off the main thread, in order, and only for the matching activity. Join, leave
 * and end move the state and the participant list. Activity changes reach sinks, and undecodable
 * payloads are skipped and logged. Activation follows the simulated call and the system's answer,
 * and the end of a call is published on the main thread. Tests poll with pumpUntil or call
 * waitUntilPublished before reading anything written on the session's queue.
 */
#include "platform/GroupActivities/GroupSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/GroupActivities/GroupStateObserver.h"
#include "tests/support/GroupActivitiesScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

// A minimal activity: one counter.
struct CountActivity {
  int64_t count = 0;

  static std::string activityIdentifier() { return "test.CountActivity"; }
  GroupActivityMetadata metadata() const {
    GroupActivityMetadata metadata;
    metadata.title = "count " + std::to_string(count);
    return metadata;
  }
  Value encode() const { return Dictionary{{"count", count}}; }
  // Returns nullopt when "count" is missing or not an integer. The activity test relies on this to
  // make a payload that cannot be decoded.
  static std::optional<CountActivity> decode(const Value& encoded) {
    const Value* count = encoded.find("count");
    if (!count || !count->isInteger()) return std::nullopt;
    return CountActivity{count->asInteger()};
  }
};

using CountSession = GroupSession<CountActivity>;

// Collects what a session sequence hands out, from whichever thread.
struct Received {
  // Guards every field below, because the session callbacks push from a non-main thread while the
  // test thread polls.
  std::mutex mutex;
  std::vector<std::shared_ptr<CountSession>> sessions;
  bool anyOnMainThread = false;
  bool finished = false;

  size_t count() {
    std::lock_guard lock(mutex);
    return sessions.size();
  }
  std::shared_ptr<CountSession> at(size_t index) {
    std::lock_guard lock(mutex);
    return sessions.at(index);
  }
};

// Each callback holds its own shared_ptr to the record, so the record outlives this function for
// as long as the sequence can still call back. The first callback also notes whether any session
// arrived on the main thread.
std::shared_ptr<Received> listen() {
  auto received = std::make_shared<Received>();
  CountSession::forEachSession(
      [received](const std::shared_ptr<CountSession>& session) {
        std::lock_guard lock(received->mutex);
        received->sessions.push_back(session);
        received->anyOnMainThread |= isMainThread();
      },
      [received] {
        std::lock_guard lock(received->mutex);
        received->finished = true;
      });
  return received;
}

std::vector<std::string> ids(const std::vector<Participant>& participants) {
  std::vector<std::string> result;
  for (const auto& participant : participants) result.push_back(participant.id);
  return result;
}

}  // namespace

// A session started before listening still arrives. One with another activity identifier is not
// delivered, so exactly early and late arrive, in that order.
TEST(GroupSessionTest, SessionsReachTheSequenceInOrderOffTheMainThreadAndItFinishesOnReset) {
  test_support::GroupActivitiesScope scope;
  auto early = scope.simulation().startSessionFromParticipant(CountActivity{1});
  auto received = listen();
  scope.simulation().startSessionFromParticipant("test.OtherActivity", Dictionary{});
  auto late = scope.simulation().startSessionFromParticipant(CountActivity{2});
  ASSERT_TRUE(pumpUntil([&] { return received->count() == 2; }));
  EXPECT_EQ(received->at(0)->erased(), early);
  EXPECT_EQ(received->at(1)->erased(), late);
  EXPECT_EQ(received->at(1)->activity()->count, 2);
  // The finish callback is expected to have run by the time reset returns, with no pumping, and
  // the flags are read under the record's lock.
  scope.simulation().reset();
  std::lock_guard lock(received->mutex);
  EXPECT_FALSE(received->anyOnMainThread);
  EXPECT_TRUE(received->finished);
}

TEST(GroupSessionTest, JoiningLeavingAndEndingMoveStateAndParticipants) {
  test_support::GroupActivitiesScope scope;
  auto received = listen();
  auto session = scope.simulation().startSessionFromParticipant(CountActivity{});
  std::vector<GroupSessionState> states;  // written on the session's queue, read after waiting for it
  auto token = session->sinkState([&](const GroupSessionState& state) { states.push_back(state); });
  EXPECT_EQ(session->state().kind, GroupSessionState::Kind::waiting);
  // The participant who started the session is the only active one before the local join.
  std::string other = session->activeParticipants().at(0).id;

  session->join();
  session->waitUntilPublished();
  EXPECT_EQ(ids(session->activeParticipants()), (std::vector<std::string>{other, "local"}));
  session->addParticipant("guest");
  // After leave, a second join neither adds a state nor brings "local" back. Only three states are
  // recorded: waiting, joined, and invalidated with the left error.
  session->leave();
  session->join();
  session->waitUntilPublished();
  EXPECT_EQ(ids(session->activeParticipants()), (std::vector<std::string>{other, "guest"}));
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1].kind, GroupSessionState::Kind::joined);
  EXPECT_EQ(states[2], GroupSessionState::invalidated(Error::make(kGroupSessionErrorDomain, kGroupSessionLeftError)));

  auto ended = scope.simulation().startSessionFromParticipant(CountActivity{});
  ended->join();
  // Ending invalidates the session with the ended error and empties its participant list.
  ended->end();
  ended->waitUntilPublished();
  EXPECT_EQ(ended->state(), GroupSessionState::invalidated(Error::make(kGroupSessionErrorDomain, kGroupSessionEndedError)));
  EXPECT_TRUE(ended->activeParticipants().empty());
}

TEST(GroupSessionTest, ActivityChangesReachEveryoneAndUndecodableOnesAreSkipped) {
  test_support::GroupActivitiesScope scope;
  test_support::LogCapture log;
  auto received = listen();
  scope.simulation().startSessionFromParticipant(CountActivity{1});
  ASSERT_TRUE(pumpUntil([&] { return received->count() == 1; }));
  auto session = received->at(0);
  std::vector<int64_t> counts;  // written on the session's queue, read after waiting for it
  // The sink is given the current activity (1) at once. The payload whose count is a string is
  // dropped with a log line, so only 2 and 4 follow.
  auto token = session->sinkActivity([&](const CountActivity& activity) { counts.push_back(activity.count); });
  session->setActivity(CountActivity{2});
  session->erased()->setActivityPayload(Dictionary{{"count", "three"}});
  session->setActivity(CountActivity{4});
  session->erased()->waitUntilPublished();
  EXPECT_EQ(counts, (std::vector<int64_t>{1, 2, 4}));
  EXPECT_TRUE(log.contains("cannot be decoded"));
}

TEST(GroupSessionTest, ActivationFollowsTheCallAndTheSystemsAnswer) {
  test_support::GroupActivitiesScope scope;
  auto& simulation = scope.simulation();
  CountActivity activity{7};
  // With no FaceTime call active, preparation reports disabled and activate fails.
  EXPECT_EQ(prepareForActivation(activity), GroupActivityActivationResult::activationDisabled);
  ASSERT_FALSE(activate(activity));

  simulation.setFaceTimeCallActive(true);
  EXPECT_EQ(prepareForActivation(activity), GroupActivityActivationResult::activationPreferred);
  // The simulation's configured answer overrides the preferred result. The first presented
  // metadata title comes from CountActivity::metadata.
  simulation.setPrepareForActivationAnswer(GroupActivityActivationResult::cancelled);
  EXPECT_EQ(prepareForActivation(activity), GroupActivityActivationResult::cancelled);
  ASSERT_EQ(simulation.presentedMetadata().size(), 3u);
  EXPECT_EQ(simulation.presentedMetadata()[0].title, "count 7");

  auto received = listen();
  // A successful activate holds true, and it starts a session carrying the activity with no active
  // participants.
  auto outcome = activate(activity);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(*outcome);
  ASSERT_TRUE(pumpUntil([&] { return received->count() == 1; }));
  EXPECT_EQ(received->at(0)->activity()->count, 7);
  EXPECT_TRUE(received->at(0)->activeParticipants().empty());

  auto failure = Error::make("test", 9);
  // A configured activation failure comes back as the error of activate's result and compares
  // equal by value.
  simulation.setActivationFailure(failure);
  auto failed = activate(activity);
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error(), *failure);
}

TEST(GroupSessionTest, EndingTheCallIsPublishedOnTheMainQueueAndEndsEverySession) {
  test_support::GroupActivitiesScope scope;
  auto observer = GroupStateObserver::make();
  std::vector<bool> values;  // written on the main thread only
  std::atomic<bool> offMain{false};
  // The sink gets the current eligibility (false) first, then true when the call starts and false
  // when it ends. offMain is atomic in case a call arrives off the main thread.
  auto token = observer->sinkIsEligibleForGroupSession([&](const bool& eligible) {
    if (!isMainThread()) offMain = true;
    values.push_back(eligible);
  });
  scope.simulation().setFaceTimeCallActive(true);
  auto session = scope.simulation().startSessionFromParticipant(CountActivity{});
  scope.simulation().setFaceTimeCallActive(false);
  ASSERT_TRUE(pumpUntil([&] { return values.size() == 3; }));
  EXPECT_EQ(values, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(offMain);
  // Ending the call also invalidates the running session with the call-ended reason.
  EXPECT_EQ(session->state().reason->code(), kGroupSessionCallEndedError);
}
