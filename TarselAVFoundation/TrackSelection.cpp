/*
 * Matches the player's audio and text media-selection options against a requested language and
 * track-type word, and turns a selected option back into the language and type word reported to
 * listeners. A match needs an exact extended language tag plus every characteristic the type word
 * implies. The first option in list order wins, and null entries are skipped. Payloads are
 * dictionaries with "language" and "type" keys whose values are null where unknown.
 */
#include "TarselAVFoundation/TrackSelection.h"

#include <algorithm>

#include "platform/AVFoundation/AVMediaCharacteristic.h"
#include "platform/AVFoundation/AVMediaType.h"

namespace tarsel {
namespace {

using platform::AVMediaCharacteristic;
using platform::AVMediaSelectionOption;
using platform::AVMediaSelectionOptionPtr;

// True only when the option's extended language tag equals language and the option has every
// required characteristic, so an option without a tag never matches. An empty required list checks
// the language alone.
bool matches(const AVMediaSelectionOption& option, const std::string& language,
             const std::vector<AVMediaCharacteristic>& required) {
  return option.extendedLanguageTag() == language &&
         std::ranges::all_of(required, [&](const auto& c) { return option.hasMediaCharacteristic(c); });
}

// Any word other than Forced, ClosedCaptions or SDH, for example "Subtitles" or an unrecognised
// word, falls through to dialog transcription only.
std::vector<AVMediaCharacteristic> requiredTextCharacteristics(const std::string& trackType) {
  if (trackType == "Forced") return {platform::AVMediaCharacteristicContainsOnlyForcedSubtitles};
  if (trackType == "ClosedCaptions" || trackType == "SDH") {
    return {platform::AVMediaCharacteristicDescribesMusicAndSoundForAccessibility,
            platform::AVMediaCharacteristicTranscribesSpokenDialogForAccessibility};
  }
  return {platform::AVMediaCharacteristicTranscribesSpokenDialogForAccessibility};
}

// Absent arguments become null Values, so both keys are always present in the dictionary.
platform::Dictionary trackPayload(const std::optional<std::string>& language, const std::optional<std::string>& type) {
  return platform::Dictionary{{"language", language ? platform::Value(*language) : platform::Value()},
                              {"type", type ? platform::Value(*type) : platform::Value()}};
}

}  // namespace

std::optional<size_t> matchAudioOption(const std::vector<AVMediaSelectionOptionPtr>& options,
                                       const std::string& language, const std::string& trackType) {
  std::vector<AVMediaCharacteristic> required;
  // Any other word, such as "Program", adds no requirement, so the first option in the language is
  // chosen.
  if (trackType == "Descriptive") required.push_back(platform::AVMediaCharacteristicDescribesVideoForAccessibility);
  for (size_t index = 0; index < options.size(); ++index) {
    if (options[index] && matches(*options[index], language, required)) return index;
  }
  return std::nullopt;
}

AVMediaSelectionOptionPtr matchTextOption(const std::vector<AVMediaSelectionOptionPtr>& options,
                                          const std::string& language, const std::string& trackType) {
  const auto required = requiredTextCharacteristics(trackType);
  for (const auto& option : options) {
    if (option && matches(*option, language, required)) return option;
  }
  return nullptr;
}

// The checks run in order, so an option that describes music and sound and is also forced-only is
// reported with givenWord, not "Forced".
std::optional<std::string> textTrackType(const AVMediaSelectionOption& option, const std::string& givenWord) {
  if (option.hasMediaCharacteristic(platform::AVMediaCharacteristicDescribesMusicAndSoundForAccessibility)) {
    return givenWord;
  }
  if (option.hasMediaCharacteristic(platform::AVMediaCharacteristicContainsOnlyForcedSubtitles)) return "Forced";
  if (option.mediaType() == platform::AVMediaTypeSubtitle || option.mediaType() == platform::AVMediaTypeText) {
    return "Subtitles";
  }
  return std::nullopt;
}

std::string audioTrackType(const platform::AVMediaSelectionOption& option) {
  return option.hasMediaCharacteristic(platform::AVMediaCharacteristicDescribesVideoForAccessibility) ? "Descriptive"
                                                                                                      : "Program";
}

platform::Dictionary audioTrackPayload(const AVMediaSelectionOptionPtr& selected) {
  // A selection without a language tag gives null for both keys, even when its type could be told.
  if (!selected || !selected->extendedLanguageTag()) return trackPayload(std::nullopt, std::nullopt);
  return trackPayload(selected->extendedLanguageTag(), audioTrackType(*selected));
}

platform::Dictionary textTrackPayload(const AVMediaSelectionOptionPtr& selected, const std::string& requestedWord) {
  if (!selected || !selected->extendedLanguageTag()) return trackPayload(std::nullopt, std::nullopt);
  return trackPayload(selected->extendedLanguageTag(), textTrackType(*selected, requestedWord));
}

}  // namespace tarsel
