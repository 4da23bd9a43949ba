/*
 * Tests reading a media status entry, parsed from JSON, into a status record. A field of the wrong
 * type counts as missing and falls back to its default. List entries of the wrong shape are
 * skipped. An entry without a whole-number mediaSessionId gives no status at all. The second
 * argument to read is kept as receivedAt.
 */
#include "platform/Cast/MediaStatusReader.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/Foundation/JSONSerialization.h"

using namespace platform;

namespace {

// Expects text that parses to a JSON object. The parse result is dereferenced without a check.
Dictionary statusEntry(std::string_view json) { return JSONSerialization::jsonObject(json)->asDictionary(); }

}  // namespace

TEST(MediaStatusReaderTest, ReadsAStatusEntryAndCountsFieldsOfTheWrongTypeAsMissing) {
  auto status = MediaStatusReader::read(statusEntry(R"({
    "mediaSessionId": 7, "playerState": "PLAYING", "idleReason": 5,
    "media": {"contentId": "c1", "streamType": "LIVE", "duration": 12.5, "customData": {"a": 1},
              "metadata": {"metadataType": 2, "title": "T", "episode": 3},
              "tracks": [{"trackId": 1, "type": "AUDIO", "name": "Main", "language": "en"}, "junk",
                         {"trackId": 2.5, "type": "SOUND", "name": 4}]},
    "activeTrackIds": [1, 1.5, 1e300, "2", 3],
    "breakStatus": {"breakClipId": "clip"},
    "currentTime": 30, "playbackRate": "fast",
    "volume": {"level": 0.25, "muted": true},
    "currentItemId": 4, "items": [{"itemId": 4}, {"itemId": "5"}, 6, {"itemId": 8}]})"),
                                        Clock::Duration(5));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->mediaSessionID, 7);
  EXPECT_EQ(status->playerState, MediaPlayerState::playing);
  // idleReason is given as a number rather than a string, so it counts as missing.
  EXPECT_EQ(status->idleReason, std::nullopt);
  EXPECT_EQ(status->activeTrackIDs, (std::vector<int64_t>{1, 3})) << "only whole numbers name a track";
  ASSERT_TRUE(status->adBreakStatus);
  EXPECT_EQ(status->adBreakStatus->adBreakClipID, "clip");
  EXPECT_EQ(status->streamPosition, 30);
  // playbackRate is the string "fast", so it falls back to its default of 1.
  EXPECT_EQ(status->playbackRate, 1);
  EXPECT_EQ(status->volume, 0.25f);
  EXPECT_TRUE(status->isMuted);
  EXPECT_EQ(status->currentItemID, 4);
  // {"itemId": "5"} has a string id and 6 is no dictionary, so both are skipped and only 4 and 8
  // remain.
  EXPECT_EQ(status->queueItemIDs, (std::vector<int64_t>{4, 8}));
  EXPECT_EQ(status->receivedAt, Clock::Duration(5));

  const MediaInformation& media = *status->mediaInformation;
  EXPECT_EQ(media.contentID, "c1");
  EXPECT_EQ(media.streamType, MediaStreamType::live);
  EXPECT_EQ(media.streamDuration, 12.5);
  EXPECT_EQ(media.customData, Value(Dictionary{{"a", 1}}));
  ASSERT_TRUE(media.metadata);
  // A metadataType of 2 reads as tvShow.
  EXPECT_EQ(media.metadata->metadataType, MediaMetadataType::tvShow);
  EXPECT_EQ(media.metadata->stringForKey("title"), "T");
  EXPECT_EQ(media.metadata->integerForKey("episode"), 3);
  ASSERT_TRUE(media.mediaTracks);
  ASSERT_EQ(media.mediaTracks->size(), 2u) << "an entry that is no dictionary is no track";
  EXPECT_EQ((*media.mediaTracks)[0].identifier, 1);
  EXPECT_EQ((*media.mediaTracks)[0].type, MediaTrackType::audio);
  EXPECT_EQ((*media.mediaTracks)[0].name, "Main");
  EXPECT_EQ((*media.mediaTracks)[0].languageCode, "en");
  // The second track is kept although every field is wrong: trackId 2.5 is not whole and reads as
  // 0, "SOUND" is an unknown type, and the numeric name counts as missing.
  EXPECT_EQ((*media.mediaTracks)[1].identifier, 0);
  EXPECT_EQ((*media.mediaTracks)[1].type, MediaTrackType::unknown);
  EXPECT_EQ((*media.mediaTracks)[1].name, std::nullopt);
}

TEST(MediaStatusReaderTest, AnEntryWithoutAWholeSessionIdIsNoStatusAndTheRestHasDefaults) {
  // A missing id, a fractional id and a string id each give no status.
  for (std::string_view json : {R"({"playerState": "IDLE"})", R"({"mediaSessionId": 1.5})", R"({"mediaSessionId": "1"})"}) {
    EXPECT_FALSE(MediaStatusReader::read(statusEntry(json), {})) << json;
  }
  // media is an array rather than a dictionary, so it counts as missing. volume has no level and a
  // numeric muted, so it reads as level 1.0, not muted.
  auto status = MediaStatusReader::read(statusEntry(R"({"mediaSessionId": 2, "media": [], "volume": {"muted": 1}})"), {});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->playerState, MediaPlayerState::unknown);
  EXPECT_EQ(status->mediaInformation, nullptr);
  EXPECT_EQ(status->activeTrackIDs, std::nullopt);
  EXPECT_EQ(status->streamPosition, 0);
  EXPECT_EQ(status->playbackRate, 1);
  EXPECT_EQ(status->volume, 1.0f);
  EXPECT_FALSE(status->isMuted);
}
