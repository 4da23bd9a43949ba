/*
 * Checks the track matching rules. matchAudioOption gives the index of the first option whose
 * language tag matches exactly and that has the characteristics the type word asks for.
 * matchTextOption does the same for text but returns the option itself. The payload builders
 * report a language and a type word, or nulls. Options are built from a media type, an optional
 * language and characteristic strings.
 */
#include "TarselAVFoundation/TrackSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVMediaCharacteristic.h"
#include "platform/AVFoundation/AVMediaType.h"

using namespace tarsel;
using namespace platform;

namespace {

// Characteristic strings that the options carry and the matching rules check.
constexpr char kDescribesVideo[] = "public.accessibility.describes-video";
constexpr char kDialog[] = "public.accessibility.transcribes-spoken-dialog";
constexpr char kMusicAndSound[] = "public.accessibility.describes-music-and-sound";
constexpr char kForced[] = "public.subtitles.forced-only";

// The final argument is the same for every option and plays no part in these tests.
AVMediaSelectionOptionPtr option(AVMediaType type, std::optional<std::string> language,
                                 std::vector<AVMediaCharacteristic> characteristics) {
  return std::make_shared<AVMediaSelectionOption>(std::move(type), std::move(language), std::move(characteristics),
                                                  "track");
}

}  // namespace

// Only "Descriptive" requires the describes-video characteristic. Other type words require
// nothing, so the first option in the language wins even if it is descriptive. The language must
// match exactly, including case, and the untagged option is never chosen.
TEST(TrackSelectionTest, AudioMatchRequiresDescriptionOnlyForDescriptive) {
  const std::vector<AVMediaSelectionOptionPtr> options{
      option(AVMediaTypeAudio, "en", {kDescribesVideo}),
      option(AVMediaTypeAudio, "en", {}),
      option(AVMediaTypeAudio, "fr", {}),
      option(AVMediaTypeAudio, std::nullopt, {}),
  };
  struct Case {
    std::string language;
    std::string type;
    std::optional<size_t> index;
  };
  const std::vector<Case> cases{
      {"en", "Descriptive", 0},
      {"en", "Program", 0},  // no requirement: the describing option comes first
      {"fr", "Program", 2},
      {"fr", "Descriptive", std::nullopt},
      {"EN", "Program", std::nullopt},  // exact tag only
      {"de", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchAudioOption(options, c.language, c.type), c.index) << c.language << "/" << c.type;
  }
}

// Forced needs the forced-only trait. ClosedCaptions and SDH need both dialog and music-and-sound.
// Subtitles and an empty word need dialog only, so the captions option, listed earlier, wins. The
// untraited French option matches neither Subtitles nor Forced.
TEST(TrackSelectionTest, TextMatchRequiresTheCharacteristicsOfTheTypeWord) {
  const auto forced = option(AVMediaTypeSubtitle, "en", {kForced});
  const auto captions = option(AVMediaTypeClosedCaption, "en", {kDialog, kMusicAndSound});
  const auto subtitles = option(AVMediaTypeSubtitle, "en", {kDialog});
  const auto plainFrench = option(AVMediaTypeSubtitle, "fr", {});
  const std::vector<AVMediaSelectionOptionPtr> options{forced, captions, subtitles, plainFrench};
  struct Case {
    std::string language;
    std::string type;
    AVMediaSelectionOptionPtr match;
  };
  const std::vector<Case> cases{
      {"en", "Forced", forced},         {"en", "ClosedCaptions", captions}, {"en", "SDH", captions},
      {"en", "Subtitles", captions},    // dialog only is required: captions come first
      {"en", "", captions},             {"fr", "Subtitles", nullptr},  // lacks dialog transcription
      {"fr", "Forced", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchTextOption(options, c.language, c.type), c.match) << c.language << "/" << c.type;
  }
}

// Audio reports Descriptive when describes-video is present, else Program. An untagged or missing
// option gives two nulls. For text, forced-only gives "Forced" whatever was asked, but
// music-and-sound takes precedence and keeps the asked word. Dialog alone gives "Subtitles". An
// option without those traits keeps its language with a null type.
TEST(TrackSelectionTest, PayloadsNameLanguageAndType) {
  struct Case {
    const char* name;
    Dictionary payload;
    Value language;
    Value type;
  };
  const std::vector<Case> cases{
      {"program audio", audioTrackPayload(option(AVMediaTypeAudio, "de", {})), "de", "Program"},
      {"descriptive audio", audioTrackPayload(option(AVMediaTypeAudio, "de", {kDescribesVideo})), "de",
       "Descriptive"},
      {"audio without a tag", audioTrackPayload(option(AVMediaTypeAudio, std::nullopt, {})), nullptr, nullptr},
      {"no audio", audioTrackPayload(nullptr), nullptr, nullptr},
      {"forced whatever was asked", textTrackPayload(option(AVMediaTypeSubtitle, "en", {kForced}), "SDH"), "en",
       "Forced"},
      {"music and sound keeps the asked word",
       textTrackPayload(option(AVMediaTypeClosedCaption, "en", {kMusicAndSound, kForced}), "SDH"), "en", "SDH"},
      {"subtitle media", textTrackPayload(option(AVMediaTypeText, "en", {kDialog}), "ClosedCaptions"), "en",
       "Subtitles"},
      {"closed-caption media without traits", textTrackPayload(option(AVMediaTypeClosedCaption, "en", {}), "x"),
       "en", nullptr},
      {"text off", textTrackPayload(nullptr, "Subtitles"), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Both keys are present even when their value is null, so presence is asserted before
    // dereferencing find.
    ASSERT_TRUE(c.payload.contains("language") && c.payload.contains("type")) << c.name;
    EXPECT_EQ(*c.payload.find("language"), c.language) << c.name;
    EXPECT_EQ(*c.payload.find("type"), c.type) << c.name;
  }
}
