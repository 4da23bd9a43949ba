/*
 * Checks the dictionary form of SharePlayVideo and SharePlayActivity. Keys come out in field
 * order, absent optional fields are left out, and decoding gives back an equal value. Decoding
 * returns nothing when a required field is missing or has the wrong type. Equality and hashing
 * must both depend on every field. SharePlayError values become platform errors whose code is the
 * case's position.
 */
#include "TarselAVFoundation/SharePlayVideo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TarselAVFoundation/SharePlayActivity.h"
#include "TarselAVFoundation/SharePlayError.h"

using namespace tarsel;
using platform::Dictionary;
using platform::Value;

namespace {

// All six fields are set. The URL carries a query string to show that it round-trips unchanged.
SharePlayVideo fullVideo() {
  return SharePlayVideo{"https://img.example/poster.jpg", "de", "abc-123", "Episode 2", "The Show",
                        *platform::URL::fromString("https://cdn.example/master.m3u8?token=x")};
}

// Collects keys in the dictionary's iteration order; the expectations below treat that order as
// the encoding order.
std::vector<std::string> keys(const Value& value) {
  std::vector<std::string> result;
  for (const auto& [key, _] : value.asDictionary()) result.push_back(key);
  return result;
}

}  // namespace

TEST(SharePlayVideoTest, EncodesFieldsInOrderLeavingAbsentOnesOutAndDecodesBack) {
  SharePlayVideo full = fullVideo();
  // Field order, not alphabetical order: imageUri comes before editLanguage.
  EXPECT_EQ(keys(full.encode()),
            (std::vector<std::string>{"imageUri", "editLanguage", "sessionIdentifier", "subtitle", "title", "url"}));
  EXPECT_EQ(full.encode().find("url")->asString(), "https://cdn.example/master.m3u8?token=x");
  EXPECT_EQ(SharePlayVideo::decode(full.encode()), full);

  // Only the required fields are set; a custom-scheme URL with a single-slash path is still
  // accepted.
  SharePlayVideo bare{std::nullopt, std::nullopt, "unknown", std::nullopt, std::nullopt,
                      *platform::URL::fromString("veltaro:/title/1")};
  EXPECT_EQ(keys(bare.encode()), (std::vector<std::string>{"sessionIdentifier", "url"}));
  EXPECT_EQ(SharePlayVideo::decode(bare.encode()), bare);

  // The activity encodes as a dictionary with the single key "video" holding the video's encoding.
  SharePlayActivity activity{full};
  EXPECT_EQ(keys(activity.encode()), (std::vector<std::string>{"video"}));
  auto decoded = SharePlayActivity::decode(activity.encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->video, full);
}

// sessionIdentifier and url are required, and url must be a string that parses as a URL. An
// optional field, when present, must be a string. A non-dictionary value fails outright.
TEST(SharePlayVideoTest, DecodingFailsWithoutItsRequiredFieldsOrWithWrongTypes) {
  const struct {
    const char* name;
    Value encoded;
  } cases[] = {
      {"no sessionIdentifier", Dictionary{{"url", "https://a.example/x"}}},
      {"no url", Dictionary{{"sessionIdentifier", "s"}}},
      {"url that is not a URL", Dictionary{{"sessionIdentifier", "s"}, {"url", "not a url"}}},
      {"url not a string", Dictionary{{"sessionIdentifier", "s"}, {"url", 4}}},
      {"title not a string", Dictionary{{"sessionIdentifier", "s"}, {"url", "https://a.example/x"}, {"title", true}}},
      {"not a dictionary", Value("video")},
  };
  for (const auto& testCase : cases) {
    EXPECT_FALSE(SharePlayVideo::decode(testCase.encoded)) << testCase.name;
  }
  // An activity whose video sits under any key but "video" does not decode.
  EXPECT_FALSE(SharePlayActivity::decode(Dictionary{{"film", fullVideo().encode()}}));
}

TEST(SharePlayVideoTest, EveryFieldTakesPartInEqualityAndHashing) {
  // Each change alters exactly one field, and clearing an optional counts as a change.
  const std::function<void(SharePlayVideo&)> changes[] = {
      [](SharePlayVideo& v) { v.imageUri.reset(); },
      [](SharePlayVideo& v) { v.editLanguage = "fr"; },
      [](SharePlayVideo& v) { v.sessionIdentifier = "other"; },
      [](SharePlayVideo& v) { v.subtitle = "Episode 3"; },
      [](SharePlayVideo& v) { v.title.reset(); },
      [](SharePlayVideo& v) { v.url = *platform::URL::fromString("https://cdn.example/other.m3u8"); },
  };
  // Each one-field change must change the hash as well as equality, which is stricter than what
  // std::hash requires.
  std::hash<SharePlayVideo> hash;
  EXPECT_EQ(hash(fullVideo()), hash(fullVideo()));
  for (const auto& change : changes) {
    SharePlayVideo changed = fullVideo();
    change(changed);
    EXPECT_NE(changed, fullVideo());
    EXPECT_NE(hash(changed), hash(fullVideo()));
  }
}

// The domain is a fixed string and the code follows declaration order: invalidVideoUri is 0 and
// failedToActivateActivity is 1.
TEST(SharePlayVideoTest, ErrorsCarryTheirDomainAndPositionAsCode) {
  EXPECT_EQ(*makeError(SharePlayError::invalidVideoUri),
            platform::Error("TarselAVFoundation.SharePlayError", 0));
  EXPECT_EQ(*makeError(SharePlayError::failedToActivateActivity),
            platform::Error("TarselAVFoundation.SharePlayError", 1));
}
