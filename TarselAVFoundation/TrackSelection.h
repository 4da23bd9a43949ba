#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVMediaSelectionOption.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// Index of the first audio option in language; "Descriptive" also requires an option that describes
// the video. None when nothing matches.
std::optional<size_t> matchAudioOption(const std::vector<platform::AVMediaSelectionOptionPtr>& options,
                                       const std::string& language, const std::string& trackType);

// The first text option in language with the characteristics trackType asks for: "Forced" forced-only
// subtitles, "ClosedCaptions" and "SDH" music-and-sound descriptions plus dialog transcription, any
// other word dialog transcription. None when nothing matches.
platform::AVMediaSelectionOptionPtr matchTextOption(const std::vector<platform::AVMediaSelectionOptionPtr>& options,
                                                    const std::string& language, const std::string& trackType);

// The type word a text option is reported with: givenWord for music-and-sound descriptions, "Forced",
// "Subtitles" for subtitle or text media, else none.
std::optional<std::string> textTrackType(const platform::AVMediaSelectionOption& option, const std::string& givenWord);

// The type word an audio option is reported with: "Descriptive" when it describes the video, else "Program".
std::string audioTrackType(const platform::AVMediaSelectionOption& option);

// {"language", "type"} of the selected audio option: its language tag and audioTrackType;
// both null without an option or without a language tag.
platform::Dictionary audioTrackPayload(const platform::AVMediaSelectionOptionPtr& selected);

// {"language", "type"} of the selected text option, typed by textTrackType with requestedWord; both
// null without an option or without a language tag.
platform::Dictionary textTrackPayload(const platform::AVMediaSelectionOptionPtr& selected,
                                      const std::string& requestedWord);

}  // namespace tarsel
