/*
 * Checks how a SharePlaySession hands group sessions to a bound player's playback coordinator, and
 * how it answers item identifiers as that coordinator's delegate. A fixture wires one
 * SharePlayCoordinator into both a SharePlayProvider and the SharePlaySession it holds. It starts
 * the coordinator's listener so that group sessions started by a simulated participant reach that
 * session. A player's coordinator only follows a session after the player is bound and
 * coordinateWithGroupSession has been called. The last test checks that the provider exists only
 * from system version 15.0.
 */
#include "TarselAVFoundation/SharePlaySession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/AVFoundation/AVPlayerPlaybackCoordinator.h"
#include "TarselAVFoundation/SharePlayProvider.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/GroupActivitiesScope.h"

using namespace tarsel;

namespace {

// A player as far as coordination goes: it owns one playback coordinator.
struct FakePlayer {
  // Each FakePlayer makes its own coordinator when it is built, so tests can read
  // coordinatedSession() from it directly.
  std::shared_ptr<platform::AVPlayerPlaybackCoordinator> coordinator =
      std::make_shared<platform::AVPlayerPlaybackCoordinator>();
  std::shared_ptr<platform::AVPlayerPlaybackCoordinator> playbackCoordinator() const { return coordinator; }
};

// Only the session identifier and the URL are set; every other optional field is empty. The
// identifier is what the item-identifier test expects back.
SharePlayVideo videoWithIdentifier(const std::string& sessionIdentifier) {
  return SharePlayVideo{std::nullopt, std::nullopt, sessionIdentifier, std::nullopt, std::nullopt,
                        *platform::URL::fromString("https://cdn.example/master.m3u8")};
}

class SharePlaySessionTest : public ::testing::Test {
 protected:
  // Every test starts with the listener running, so a group session started later reaches the
  // provider's SharePlaySession without further calls.
  SharePlaySessionTest() {
    coordinator_->startSessionListener();
    provider_->setGroupSession();
  }
  // Simulates a remote participant starting a session whose activity carries a video with the
  // given identifier.
  std::shared_ptr<platform::AnyGroupSession> startGroupSession(const std::string& sessionIdentifier = "group-id") {
    return scope_.simulation().startSessionFromParticipant(SharePlayActivity{videoWithIdentifier(sessionIdentifier)});
  }
  // Asks the provider each time, so tests see whichever SharePlaySession it currently holds.
  std::shared_ptr<SharePlaySession> session() const { return provider_->getSharePlaySession(); }

  // The same coordinator is given to the session and the provider, so an identifier set on it
  // shows through the session's delegate answers.
  std::shared_ptr<SharePlayCoordinator> coordinator_ = SharePlayCoordinator::make();
  std::shared_ptr<SharePlayProvider> provider_ =
      std::make_shared<SharePlayProvider>(std::make_shared<SharePlaySession>(coordinator_), coordinator_);
  std::shared_ptr<FakePlayer> player_ = std::make_shared<FakePlayer>();
  test_support::GroupActivitiesScope scope_;  // last: ends the sessions while the rest still exists
};

}  // namespace

// Binding the player alone does not coordinate it. Only coordinateWithGroupSession hands the
// already arrived session to the player's coordinator.
TEST_F(SharePlaySessionTest, ASessionThatArrivesFirstIsCoordinatedOnlyOnceTheItemIsReady) {
  auto groupSession = startGroupSession();
  EXPECT_EQ(session()->groupSession()->erased(), groupSession);
  session()->setPlayerRef(player_);
  EXPECT_EQ(player_->coordinator->coordinatedSession(), nullptr);

  session()->coordinateWithGroupSession();
  EXPECT_EQ(player_->coordinator->coordinatedSession(), groupSession);
}

// Coordinating before any session exists leaves the coordinator empty. After that, each new
// session reaches the bound player with no further call. An ended session clears the
// SharePlaySession's reference, but the player stays on it until the next session replaces it.
TEST_F(SharePlaySessionTest, ABoundPlayerFollowsEachNewSessionAndAnEndedOneUndoesNothing) {
  session()->setPlayerRef(player_);
  session()->coordinateWithGroupSession();
  EXPECT_EQ(player_->coordinator->coordinatedSession(), nullptr);

  auto first = startGroupSession();
  EXPECT_EQ(player_->coordinator->coordinatedSession(), first);
  // Ends the session with the group-session "ended" error, as the platform would report it.
  first->invalidate(platform::Error::make(platform::kGroupSessionErrorDomain, platform::kGroupSessionEndedError));
  EXPECT_EQ(session()->groupSession(), nullptr);
  EXPECT_EQ(player_->coordinator->coordinatedSession(), first);

  auto second = startGroupSession();
  EXPECT_EQ(player_->coordinator->coordinatedSession(), second);
}

// The delegate answers with the group video's sessionIdentifier, else the coordinator's
// identifier, else "unknown". A null item is passed because the answer here does not depend on it.
TEST_F(SharePlaySessionTest, TheItemIdentifierIsTheGroupVideosElseTheCoordinators) {
  player_->coordinator->setDelegate(session());
  EXPECT_EQ(player_->coordinator->identifierForPlayerItem(nullptr), "unknown");
  coordinator_->setSessionIdentifier("local-id");
  EXPECT_EQ(player_->coordinator->identifierForPlayerItem(nullptr), "local-id");

  startGroupSession("group-id");
  EXPECT_EQ(player_->coordinator->identifierForPlayerItem(nullptr), "group-id");
}

// Versions on both sides of the 15.0 boundary; 14.8.1 is still below it.
TEST(SharePlayProviderTest, ExistsFromTheSystemVersionThatHasGroupWatching) {
  const struct {
    const char* systemVersion;
    bool supported;
  } cases[] = {{"12.4", false}, {"14.8.1", false}, {"15.0", true}, {"17.4", true}};
  for (const auto& testCase : cases) {
    // The profile scope lives for one iteration only, so each case sees just its own system
    // version.
    test_support::DeviceProfileScope profile(
        [&](platform::DeviceProfile& device) { device.systemVersion = testCase.systemVersion; });
    EXPECT_EQ(SharePlayProvider::makeIfSupported() != nullptr, testCase.supported) << testCase.systemVersion;
  }
}
