/*
 * Names the media characteristics as string constants; options are matched by exact,
 * case-sensitive comparison with these strings, covering basic media kinds, accessibility traits
 * such as described video or transcribed dialogue, and forced-only subtitles.
 */
#pragma once

#include <string>

namespace platform {

// A trait of media that selection and accessibility choices are made by.
using AVMediaCharacteristic = std::string;

inline constexpr char AVMediaCharacteristicAudible[] = "public.audible";
inline constexpr char AVMediaCharacteristicLegible[] = "public.legible";
inline constexpr char AVMediaCharacteristicVisual[] = "public.visual";
inline constexpr char AVMediaCharacteristicDescribesVideoForAccessibility[] = "public.accessibility.describes-video";
inline constexpr char AVMediaCharacteristicTranscribesSpokenDialogForAccessibility[] =
    "public.accessibility.transcribes-spoken-dialog";
inline constexpr char AVMediaCharacteristicDescribesMusicAndSoundForAccessibility[] =
    "public.accessibility.describes-music-and-sound";
inline constexpr char AVMediaCharacteristicContainsOnlyForcedSubtitles[] = "public.subtitles.forced-only";

}  // namespace platform
