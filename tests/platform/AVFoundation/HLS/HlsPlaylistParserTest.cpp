/*
 * Tests HlsPlaylistParser::parse, which tells a multivariant playlist from a media playlist and
 * returns the matching alternative of a variant, or an error. The fixture tests read a title's
 * master.m3u8 from disk, then each media playlist it names, check that every segment and
 * initialization file is present, and assert what each title contains.
 */
#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/platform/AVFoundation/HLS/HlsPlaylistText.h"
#include "tests/support/FixturePath.h"

using platform::HlsKeyMethod;
using platform::HlsMediaPlaylist;
using platform::HlsMediaType;
using platform::HlsMultivariantPlaylist;
using platform::HlsParseErrorCode;
using platform::HlsPlaylist;
using platform::HlsPlaylistParser;
using platform::HlsRendition;
using platform_test::hlsPlaylistText;

namespace {

// A fixture title read from its master playlist, with every media playlist it names.
struct FixtureTitle {
  HlsMultivariantPlaylist master;
  std::map<std::string, HlsMediaPlaylist> mediaPlaylists;  // by URI as written in the master
};

// Reads a fixture title and checks that every playlist and segment it names is present.
FixtureTitle readTitle(const std::string& folder) {
  const std::filesystem::path root = test_support::fixturePath("hls/" + folder);
  FixtureTitle title;
  auto master = HlsPlaylistParser::parse(test_support::fixtureText("hls/" + folder + "/master.m3u8"));
  EXPECT_TRUE(master) << folder << ": " << master.error().description();
  // On failure, or when the text is a media playlist, the title comes back with an empty master
  // and no media playlists.
  if (!master || !std::holds_alternative<HlsMultivariantPlaylist>(*master)) return title;
  title.master = std::get<HlsMultivariantPlaylist>(*master);

  std::vector<std::string> mediaUris;
  // Variant URIs and rendition URIs are read alike. Closed-caption renditions have no URI and are
  // skipped. If a URI is named twice it is parsed twice, but emplace keeps only the first map
  // entry.
  for (const auto& variant : title.master.variants) mediaUris.push_back(variant.uri);
  for (const auto& rendition : title.master.renditions) {
    if (rendition.uri) mediaUris.push_back(*rendition.uri);
  }
  for (const auto& uri : mediaUris) {
    auto media = HlsPlaylistParser::parse(test_support::fixtureText("hls/" + folder + "/" + uri));
    EXPECT_TRUE(media && std::holds_alternative<HlsMediaPlaylist>(*media)) << folder << "/" << uri;
    if (!media || !std::holds_alternative<HlsMediaPlaylist>(*media)) continue;
    const auto& playlist = std::get<HlsMediaPlaylist>(*media);
    for (const auto& segment : playlist.segments) {
      // Segment and map URIs are resolved against the title folder, so they must be relative paths
      // inside it.
      EXPECT_TRUE(std::filesystem::is_regular_file(root / segment.uri)) << folder << "/" << segment.uri;
      if (segment.initializationSection) {
        EXPECT_TRUE(std::filesystem::is_regular_file(root / segment.initializationSection->uri))
            << folder << "/" << segment.initializationSection->uri;
      }
    }
    title.mediaPlaylists.emplace(uri, playlist);
  }
  return title;
}

// Returns pointers into master.renditions in playlist order. They are valid only while master is
// alive and unchanged.
std::vector<const HlsRendition*> renditionsOf(const HlsMultivariantPlaylist& master, HlsMediaType type) {
  std::vector<const HlsRendition*> found;
  for (const auto& rendition : master.renditions) {
    if (rendition.type == type) found.push_back(&rendition);
  }
  return found;
}

}  // namespace

TEST(HlsPlaylistParserTest, TellsTheKindFromTheFirstKindSpecificTag) {
  // EXT-X-VERSION fits either kind, so EXT-X-MEDIA decides "multivariant" here and
  // EXT-X-TARGETDURATION decides "media" below.
  auto multivariant = HlsPlaylistParser::parse(
      hlsPlaylistText({"#EXT-X-VERSION:3", R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="n",URI="a.m3u8")"}));
  ASSERT_TRUE(multivariant) << multivariant.error().description();
  EXPECT_TRUE(std::holds_alternative<HlsMultivariantPlaylist>(*multivariant));

  auto media = HlsPlaylistParser::parse(hlsPlaylistText({"#EXT-X-TARGETDURATION:2", "#EXT-X-ENDLIST"}));
  ASSERT_TRUE(media) << media.error().description();
  EXPECT_TRUE(std::holds_alternative<HlsMediaPlaylist>(*media));

  const struct {
    std::string text;
    HlsParseErrorCode code;
  } refused[] = {
      {hlsPlaylistText({}), HlsParseErrorCode::kMissingTag},
      {"#EXTM3U\n\xFF\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", HlsParseErrorCode::kInvalidEncoding},
      {"not a playlist", HlsParseErrorCode::kMissingHeader},
  };
  for (const auto& testCase : refused) {
    auto playlist = HlsPlaylistParser::parse(testCase.text);
    ASSERT_FALSE(playlist) << testCase.text;
    EXPECT_EQ(playlist.error().code, testCase.code) << playlist.error().description();
  }
}

TEST(HlsPlaylistParserTest, ClearFixtureHasTwoVariantsAndItsRenditions) {
  const FixtureTitle title = readTitle("clear");
  ASSERT_EQ(title.master.variants.size(), 2u);
  EXPECT_LT(title.master.variants[0].bandwidth, title.master.variants[1].bandwidth);
  // 2 variants + 3 audio + 3 subtitle renditions = 8 media playlists.
  EXPECT_EQ(title.mediaPlaylists.size(), 8u);

  const auto audio = renditionsOf(title.master, HlsMediaType::kAudio);
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0]->language, "en");
  EXPECT_TRUE(audio[0]->isDefault);
  EXPECT_EQ(audio[1]->language, "fr");
  EXPECT_EQ(audio[1]->name, "Français");
  EXPECT_EQ(audio[2]->language, "en");
  EXPECT_EQ(audio[2]->characteristics, (std::vector<std::string>{"public.accessibility.describes-video"}));

  const auto subtitles = renditionsOf(title.master, HlsMediaType::kSubtitles);
  ASSERT_EQ(subtitles.size(), 3u);
  EXPECT_EQ(subtitles[0]->language, "en");
  EXPECT_EQ(subtitles[1]->language, "fr");
  EXPECT_TRUE(subtitles[1]->forced);
  EXPECT_EQ(subtitles[2]->language, "es");

  for (const auto& [uri, playlist] : title.mediaPlaylists) {
    EXPECT_FALSE(playlist.isLive()) << uri;
    EXPECT_DOUBLE_EQ(playlist.totalDuration(), 4.0) << uri;
    // front() relies on each fixture media playlist having at least one segment.
    EXPECT_TRUE(playlist.segments.front().keys.empty()) << uri;
  }
}

TEST(HlsPlaylistParserTest, ProtectedFixturesNameTheirKeys) {
  const FixtureTitle protectedTitle = readTitle("protected");
  // This title puts its keys on the segments, with none at the session level.
  EXPECT_TRUE(protectedTitle.master.sessionKeys.empty());
  ASSERT_EQ(protectedTitle.mediaPlaylists.size(), 3u);
  for (const auto& [uri, playlist] : protectedTitle.mediaPlaylists) {
    for (const auto& segment : playlist.segments) {
      ASSERT_EQ(segment.keys.size(), 1u) << uri;
      EXPECT_EQ(segment.keys[0].method, HlsKeyMethod::kSampleAes);
      EXPECT_EQ(segment.keys[0].uri, "skd://keys.veltaro.test/protected-title");
      EXPECT_EQ(segment.keys[0].keyFormat, "com.apple.streamingkeydelivery");
      EXPECT_TRUE(segment.initializationSection) << uri;
    }
  }

  const FixtureTitle sessionKeyTitle = readTitle("session-key");
  ASSERT_EQ(sessionKeyTitle.master.sessionKeys.size(), 1u);
  EXPECT_EQ(sessionKeyTitle.master.sessionKeys[0].uri, "skd://keys.veltaro.test/session-title");
  // The session key names the same URI as the key on the first segment of video.m3u8.
  EXPECT_EQ(sessionKeyTitle.mediaPlaylists.at("video.m3u8").segments[0].keys[0].uri,
            sessionKeyTitle.master.sessionKeys[0].uri);
}

TEST(HlsPlaylistParserTest, LiveAndShortFixtures) {
  const FixtureTitle live = readTitle("live");
  const auto& liveVideo = live.mediaPlaylists.at("video.m3u8");
  EXPECT_TRUE(liveVideo.isLive());
  // The live fixture's first segment is numbered 120, taken from its media sequence.
  EXPECT_EQ(liveVideo.segments.front().mediaSequenceNumber, 120u);

  const FixtureTitle shortTitle = readTitle("short");
  const auto& shortVideo = shortTitle.mediaPlaylists.at("video.m3u8");
  EXPECT_FALSE(shortVideo.isLive());
  EXPECT_GT(shortVideo.totalDuration(), 0.0);
  // The short title lasts more than zero and less than one second.
  EXPECT_LT(shortVideo.totalDuration(), 1.0);
}

TEST(HlsPlaylistParserTest, MalformedFixtureIsRefused) {
  auto playlist = HlsPlaylistParser::parse(test_support::fixtureText("hls/malformed/master.m3u8"));
  ASSERT_FALSE(playlist);
  EXPECT_EQ(playlist.error().code, HlsParseErrorCode::kMalformedAttributeList);
  EXPECT_EQ(playlist.error().lineNumber, 3u);
}
