/*
 * These are the key strings of the now-playing dictionary; the MPNowPlayingInfoProperty keys are
 * spelled the same as their constant names.
 */
#pragma once

namespace platform {

// Keys of the now-playing info dictionary.
inline constexpr char MPMediaItemPropertyTitle[] = "title";
inline constexpr char MPMediaItemPropertyAlbumTitle[] = "albumTitle";
inline constexpr char MPMediaItemPropertyComments[] = "comments";
inline constexpr char MPMediaItemPropertyRating[] = "rating";
inline constexpr char MPMediaItemPropertyPlaybackDuration[] = "playbackDuration";
// MPNowPlayingInfo keeps the artwork apart from its plain values, so this key shows up only in its
// description.
inline constexpr char MPMediaItemPropertyArtwork[] = "artwork";
inline constexpr char MPNowPlayingInfoPropertyExternalContentIdentifier[] = "MPNowPlayingInfoPropertyExternalContentIdentifier";
inline constexpr char MPNowPlayingInfoPropertyElapsedPlaybackTime[] = "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr char MPNowPlayingInfoPropertyPlaybackProgress[] = "MPNowPlayingInfoPropertyPlaybackProgress";
inline constexpr char MPNowPlayingInfoPropertyPlaybackRate[] = "MPNowPlayingInfoPropertyPlaybackRate";

}  // namespace platform
