#include "platform/AVFoundation/HLS/HlsMultivariantPlaylist.h"

#include <gtest/gtest.h>

#include "tests/platform/AVFoundation/HLS/HlsPlaylistText.h"
#include "tests/support/LogCapture.h"

using platform::HlsKeyMethod;
using platform::HlsMediaType;
using platform::HlsMultivariantPlaylist;
using platform::HlsParseErrorCode;
using platform::HlsResolution;
using platform_test::hlsPlaylistText;

TEST(HlsMultivariantPlaylistTest, ReadsVariantsRenditionsAndSessionKeys) {
  auto playlist = HlsMultivariantPlaylist::parse(hlsPlaylistText({
      "#EXT-X-VERSION:6",
      "#EXT-X-INDEPENDENT-SEGMENTS",
      "#EXT-X-SOMETHING-NEW:IGNORED=1",
      R"(#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI="skd://keys/one",KEYFORMAT="com.apple.streamingkeydelivery",KEYFORMATVERSIONS="1/2")",
      R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="en",NAME="English",DEFAULT=YES,AUTOSELECT=YES,URI="en.m3u8")",
      R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="en",NAME="Described",CHARACTERISTICS="public.accessibility.describes-video,x.other",URI="ad.m3u8")",
      R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="sub",LANGUAGE="fr",NAME="Forced",FORCED=YES,URI="fr.m3u8")",
      R"(#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID="cc",NAME="CC1",INSTREAM-ID="CC1")",
      R"(#EXT-X-STREAM-INF:BANDWIDTH=2500000,AVERAGE-BANDWIDTH=2000000,CODECS="avc1.64001f,mp4a.40.2",RESOLUTION=1280x720,FRAME-RATE=29.970,AUDIO="aud",SUBTITLES="sub",CLOSED-CAPTIONS="cc")",
      "high/video.m3u8",
      "# a comment between variants",
      "#EXT-X-STREAM-INF:BANDWIDTH=500000,CLOSED-CAPTIONS=NONE",
      "https://cdn.example/low.m3u8?token=a,b",
  }));
  ASSERT_TRUE(playlist) << playlist.error().description();
  EXPECT_EQ(playlist->version, 6u);

  ASSERT_EQ(playlist->variants.size(), 2u);
  const auto& high = playlist->variants[0];
  EXPECT_EQ(high.uri, "high/video.m3u8");
  EXPECT_EQ(high.bandwidth, 2500000u);
  EXPECT_EQ(high.averageBandwidth, 2000000u);
  // The quoted CODECS value is split at commas into a list.
  EXPECT_EQ(high.codecs, (std::vector<std::string>{"avc1.64001f", "mp4a.40.2"}));
  EXPECT_EQ(high.resolution, (HlsResolution{1280, 720}));
  EXPECT_DOUBLE_EQ(*high.frameRate, 29.97);
  EXPECT_EQ(high.audioGroup, "aud");
  EXPECT_EQ(high.subtitlesGroup, "sub");
  EXPECT_EQ(high.closedCaptionsGroup, "cc");
  const auto& low = playlist->variants[1];
  EXPECT_EQ(low.uri, "https://cdn.example/low.m3u8?token=a,b");
  // The enumerated value NONE for CLOSED-CAPTIONS leaves no group. The other attributes are
  // optional and absent here.
  EXPECT_FALSE(low.averageBandwidth || low.resolution || low.frameRate || low.audioGroup || low.closedCaptionsGroup);
  EXPECT_TRUE(low.codecs.empty());

  ASSERT_EQ(playlist->renditions.size(), 4u);
  const auto& english = playlist->renditions[0];
  EXPECT_EQ(english.type, HlsMediaType::kAudio);
  EXPECT_EQ(english.groupId, "aud");
  EXPECT_EQ(english.language, "en");
  EXPECT_EQ(english.name, "English");
  EXPECT_TRUE(english.isDefault && english.autoselect && !english.forced);
  EXPECT_EQ(english.uri, "en.m3u8");
  EXPECT_EQ(playlist->renditions[1].characteristics,
            (std::vector<std::string>{"public.accessibility.describes-video", "x.other"}));
  // DEFAULT and AUTOSELECT default to false when absent.
  EXPECT_FALSE(playlist->renditions[1].isDefault || playlist->renditions[1].autoselect);
  EXPECT_EQ(playlist->renditions[2].type, HlsMediaType::kSubtitles);
  EXPECT_TRUE(playlist->renditions[2].forced);
  EXPECT_EQ(playlist->renditions[3].type, HlsMediaType::kClosedCaptions);
  EXPECT_EQ(playlist->renditions[3].instreamId, "CC1");
  // A closed-captions rendition carries INSTREAM-ID and has no URI. LANGUAGE is empty when it is
  // not given.
  EXPECT_FALSE(playlist->renditions[3].uri || playlist->renditions[3].language);

  ASSERT_EQ(playlist->sessionKeys.size(), 1u);
  EXPECT_EQ(playlist->sessionKeys[0].method, HlsKeyMethod::kSampleAes);
  EXPECT_EQ(playlist->sessionKeys[0].uri, "skd://keys/one");
  EXPECT_EQ(playlist->sessionKeys[0].keyFormat, "com.apple.streamingkeydelivery");
  EXPECT_EQ(playlist->sessionKeys[0].keyFormatVersions, "1/2");
}

TEST(HlsMultivariantPlaylistTest, TagsWithAnUnknownEnumeratedValueAreIgnoredWithALogLine) {
  test_support::LogCapture log;
  auto playlist = HlsMultivariantPlaylist::parse(hlsPlaylistText({
      R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="English",URI="en.m3u8")",
      R"(#EXT-X-MEDIA:TYPE=HOLOGRAM,GROUP-ID="a",NAME="Future",URI="h.m3u8")",
      R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="n",DEFAULT=TRUE,URI="t.m3u8")",
      R"(#EXT-X-SESSION-KEY:METHOD=AES-256,URI="k")",
      R"(#EXT-X-STREAM-INF:BANDWIDTH=1,CLOSED-CAPTIONS=OTHER)", "skipped.m3u8",
      R"(#EXT-X-STREAM-INF:BANDWIDTH=2,AUDIO="a")", "kept.m3u8",
  }));
  ASSERT_TRUE(playlist) << playlist.error().description();
  ASSERT_EQ(playlist->renditions.size(), 1u);
  EXPECT_EQ(playlist->renditions[0].name, "English");
  EXPECT_TRUE(playlist->sessionKeys.empty());
  ASSERT_EQ(playlist->variants.size(), 1u);
  EXPECT_EQ(playlist->variants[0].uri, "kept.m3u8");
  for (int line : {3, 4, 5, 6}) {
    EXPECT_TRUE(log.contains("HLS: ignoring a tag, line " + std::to_string(line) + ": ")) << line << log.allText();
  }
}

TEST(HlsMultivariantPlaylistTest, RefusesMalformedPlaylistsNamingTheLine) {
  constexpr auto kVariant = "#EXT-X-STREAM-INF:BANDWIDTH=1";
  struct Case {
    std::string text;
    HlsParseErrorCode code;
    size_t line;
  } cases[] = {
      {hlsPlaylistText({kVariant}), HlsParseErrorCode::kVariantWithoutUri, 2},
      {hlsPlaylistText({kVariant, "#EXT-X-INDEPENDENT-SEGMENTS", "v.m3u8"}), HlsParseErrorCode::kVariantWithoutUri, 2},
      {hlsPlaylistText({"#EXT-X-VERSION:3", "v.m3u8"}), HlsParseErrorCode::kUnexpectedUri, 3},
      {hlsPlaylistText({"#EXT-X-STREAM-INF:CODECS=\"avc1\"", "v.m3u8"}), HlsParseErrorCode::kMissingAttribute, 2},
      {hlsPlaylistText({"#EXT-X-STREAM-INF:BANDWIDTH=\"1\"", "v.m3u8"}), HlsParseErrorCode::kInvalidAttributeValue, 2},
      {hlsPlaylistText({"#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1280*720", "v.m3u8"}),
       HlsParseErrorCode::kInvalidAttributeValue, 2},
      {hlsPlaylistText({"#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1", "v.m3u8"}),
       HlsParseErrorCode::kMalformedAttributeList, 2},
      {hlsPlaylistText({R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="g")"}), HlsParseErrorCode::kMissingAttribute, 2},
      {hlsPlaylistText({R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="g",NAME="n")"}), HlsParseErrorCode::kMissingAttribute,
       2},
      {hlsPlaylistText({R"(#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID="g",NAME="n",INSTREAM-ID="CC1",URI="c.m3u8")"}),
       HlsParseErrorCode::kInvalidAttributeValue, 2},
      {hlsPlaylistText({"#EXT-X-SESSION-KEY:METHOD=NONE"}), HlsParseErrorCode::kInvalidAttributeValue, 2},
      {hlsPlaylistText({"#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES"}), HlsParseErrorCode::kMissingAttribute, 2},
      {hlsPlaylistText({R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="n")",
                        R"(#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO="aud")", "a.m3u8",
                        R"(#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO="aud",SUBTITLES="aud")", "b.m3u8"}),
       HlsParseErrorCode::kUnknownRenditionGroup, 5},
      {hlsPlaylistText({kVariant, "v.m3u8", "#EXTINF:2,", "s.ts"}), HlsParseErrorCode::kMixedPlaylistKinds, 4},
      {hlsPlaylistText({"#EXT-X-VERSION:3", "#EXT-X-VERSION:4"}), HlsParseErrorCode::kDuplicateTag, 3},
      {hlsPlaylistText({"#EXT-X-VERSION:three"}), HlsParseErrorCode::kMalformedTag, 2},
  };
  for (const auto& testCase : cases) {
    auto playlist = HlsMultivariantPlaylist::parse(testCase.text);
    ASSERT_FALSE(playlist) << testCase.text;
    EXPECT_EQ(playlist.error().code, testCase.code) << testCase.text << playlist.error().description();
    EXPECT_EQ(playlist.error().lineNumber, testCase.line) << testCase.text << playlist.error().description();
  }
}
