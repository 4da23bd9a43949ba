#pragma once

#include <string>

namespace platform {

// The kind of media a track carries.
using AVMediaType = std::string;

inline constexpr char AVMediaTypeVideo[] = "vide";
inline constexpr char AVMediaTypeAudio[] = "soun";
inline constexpr char AVMediaTypeSubtitle[] = "sbtl";
inline constexpr char AVMediaTypeClosedCaption[] = "clcp";
inline constexpr char AVMediaTypeText[] = "text";

}  // namespace platform
