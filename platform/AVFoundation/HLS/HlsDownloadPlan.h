#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/HLS/HlsByteRange.h"
#include "platform/AVFoundation/HLS/HlsRendition.h"
#include "platform/AVFoundation/HLS/HlsTitle.h"
#include "platform/Foundation/URL.h"

namespace platform {

// What a download of a title fetches and the playlists that make the local copy play: one video
// variant (the highest bandwidth), the wanted audio and subtitle renditions of its groups, every
// segment and initialisation section they name (a sub-range becomes a file of its own), and the
// playlists rewritten to name the local files. Keys stay where the playlists name them.
struct HlsDownloadPlan {
  // One file of the local copy and where it comes from.
  struct Resource {
    URL url;
    std::optional<HlsByteRange> byteRange;
    std::string localPath;  // relative to the copy's folder
    // The span of the title's timeline this file carries, for segments of the chosen variant;
    // zero for everything else.
    double startSeconds = 0;
    double durationSeconds = 0;
  };
  // A playlist of the local copy.
  struct Playlist {
    std::string localPath;
    std::string text;
  };

  static constexpr char kMainPlaylistName[] = "master.m3u8";

  std::vector<Resource> resources;  // each (URL, range) once, in playlist order
  std::vector<Playlist> playlists;  // the main playlist (kMainPlaylistName) first
  double durationSeconds = 0;       // of the chosen variant

  // The plan for title; wanted decides which audio and subtitle renditions come along.
  static HlsDownloadPlan make(const HlsTitle& title, const std::function<bool(const HlsRendition&)>& wanted);
};

}  // namespace platform
