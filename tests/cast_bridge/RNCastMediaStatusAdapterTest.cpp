/*
 * Checks how a media status becomes the dictionary sent to script. That dictionary holds the
 * playback-state name, the ad flag, the selected audio and text tracks, the volume and a nested
 * media dictionary. A helper builds one playing movie status, and each test alters a single part
 * of a copy of it: the player state, the stream type, the ad clip id or the media information.
 * Each test then reads only the keys it cares about.
 */
#include "cast_bridge/RNCastMediaStatusAdapter.h"

#include <gtest/gtest.h>


using namespace platform;
using cast_bridge::RNCastMediaStatusAdapter;

namespace {

// Every track built here has language "en", so each expected track dictionary carries it.
MediaTrack track(int64_t id, MediaTrackType type, std::string name, std::optional<Value> customData = std::nullopt) {
  return MediaTrack{id, type, std::move(name), "en", std::move(customData)};
}

// A playing status of a movie with two audio tracks and one text track.
MediaStatus playingMovie() {
  auto media = std::make_shared<MediaInformation>();
  media->streamType = MediaStreamType::buffered;
  media->streamDuration = 42;
  // The movie type is combined with seriesTitle, season and episode values so the test can show
  // that TV-show keys are left out for a movie.
  media->metadata = MediaMetadata{MediaMetadataType::movie, {{"title", "Feature"}, {"seriesTitle", "Ignored"}},
                                  {{"season", 2}, {"episode", 5}}};
  // Tracks 2 and 3 differ only in the letter case of "descriptive". The video track must not
  // appear in either track list.
  media->mediaTracks = std::vector<MediaTrack>{
      track(1, MediaTrackType::video, "Video"),
      track(2, MediaTrackType::audio, "Main", Value(Dictionary{{"audioTrackType", "descriptive"}})),
      track(3, MediaTrackType::audio, "Described", Value(Dictionary{{"audioTrackType", "Descriptive"}})),
      track(4, MediaTrackType::text, "Subs", Value(Dictionary{{"textTrackType", "Karaoke"}})),
  };
  // A custom data value that is a string, not a dictionary.
  media->customData = Value("not a dictionary");
  MediaStatus status;
  status.playerState = MediaPlayerState::playing;
  status.mediaInformation = media;
  // The active ids are listed out of track order, so the selected audio track is shown to follow
  // the order of mediaTracks and not the order of this list.
  status.activeTrackIDs = std::vector<int64_t>{3, 2, 4};
  // An empty clip id, which the adapter treats as no ad.
  status.adBreakStatus = AdBreakStatus{std::string()};
  status.volume = 0.5f;
  return status;
}

}  // namespace

TEST(RNCastMediaStatusAdapterTest, APlayingStatusCarriesMediaTracksAndVolume) {
  auto status = playingMovie();
  Dictionary converted = RNCastMediaStatusAdapter::convert(&status);
  EXPECT_EQ(*converted.find("playbackState"), Value("PLAYING"));
  EXPECT_EQ(*converted.find("isAdActive"), Value(false)) << "an empty clip id is no ad";
  // Tracks 2 and 3 are both active and 2 comes first in mediaTracks. Its lowercase "descriptive"
  // does not match, so its type is Program.
  EXPECT_EQ(*converted.find("selectedAudioTrack"),
            Value(Dictionary{{"displayName", "Main"}, {"language", "en"}, {"type", "Program"}}))
      << "the first active audio track in track order, and letter case matters";
  EXPECT_EQ(*converted.find("selectedTextTrack"),
            Value(Dictionary{{"displayName", "Subs"}, {"language", "en"}, {"type", "ClosedCaptions"}}));
  EXPECT_EQ(*converted.find("volume"), Value(0.5));
  const Dictionary& media = converted.find("media")->asDictionary();
  EXPECT_EQ(*media.find("title"), Value("Feature"));
  EXPECT_FALSE(media.contains("seriesTitle")) << "TV-show keys only for a TV show";
  EXPECT_FALSE(media.contains("seasonNumber"));
  EXPECT_FALSE(media.contains("episodeNumber"));
  // The brand key is present with a null value rather than missing.
  EXPECT_EQ(*media.find("brand"), Value(nullptr)) << "custom data that is not a dictionary counts as empty";
  // Track counts exclude the video track: two audio tracks and one text track.
  EXPECT_EQ(media.find("audioTracks")->asArray().size(), 2u);
  EXPECT_EQ(media.find("textTracks")->asArray().size(), 1u);

  // A non-empty clip id sets isAdActive. With no media information, both the media dictionary and
  // the selected-track keys disappear.
  status.adBreakStatus = AdBreakStatus{std::string("clip-1")};
  status.mediaInformation = nullptr;
  converted = RNCastMediaStatusAdapter::convert(&status);
  EXPECT_EQ(*converted.find("isAdActive"), Value(true));
  EXPECT_FALSE(converted.contains("media"));
  EXPECT_FALSE(converted.contains("selectedAudioTrack"));
}

TEST(RNCastMediaStatusAdapterTest, IdleOrUnknownStatesCarryTheStateAlone) {
  auto status = playingMovie();
  // 9 is a value outside the named states. Like idle, unknown and a null status, it reduces the
  // whole result to a single playbackState IDLE entry.
  for (auto state : {MediaPlayerState::idle, MediaPlayerState::unknown, static_cast<MediaPlayerState>(9)}) {
    status.playerState = state;
    EXPECT_EQ(RNCastMediaStatusAdapter::convert(&status), (Dictionary{{"playbackState", "IDLE"}}));
  }
  EXPECT_EQ(RNCastMediaStatusAdapter::convert(nullptr), (Dictionary{{"playbackState", "IDLE"}}));
  // loading maps to PREPARING.
  std::pair<MediaPlayerState, const char*> named[] = {{MediaPlayerState::paused, "PAUSED"},
                                                      {MediaPlayerState::buffering, "BUFFERING"},
                                                      {MediaPlayerState::loading, "PREPARING"}};
  for (auto [state, name] : named) {
    status.playerState = state;
    EXPECT_EQ(*RNCastMediaStatusAdapter::convert(&status).find("playbackState"), Value(name));
  }
}

TEST(RNCastMediaStatusAdapterTest, AStreamTypeOtherThanLiveIsBuffered) {
  auto status = playingMovie();
  // The media information is copied into a new object, so changing its stream type leaves the
  // original built by playingMovie untouched.
  auto media = std::make_shared<MediaInformation>(*status.mediaInformation);
  // Only live gives LIVE; none and unknown both give BUFFERED.
  for (auto [type, name] : {std::pair{MediaStreamType::live, "LIVE"}, std::pair{MediaStreamType::none, "BUFFERED"},
                            std::pair{MediaStreamType::unknown, "BUFFERED"}}) {
    media->streamType = type;
    status.mediaInformation = media;
    EXPECT_EQ(*RNCastMediaStatusAdapter::convert(&status).find("media")->asDictionary().find("streamType"), Value(name));
  }
}
