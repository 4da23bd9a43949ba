#pragma once

#include <string>

namespace platform {

// How a player layer fits the picture into its bounds.
using AVLayerVideoGravity = std::string;

// The whole picture, as large as fits, centred; the rest stays empty.
inline constexpr char AVLayerVideoGravityResizeAspect[] = "AVLayerVideoGravityResizeAspect";
// The bounds filled, keeping the picture's shape, centred; the overflow is cut off.
inline constexpr char AVLayerVideoGravityResizeAspectFill[] = "AVLayerVideoGravityResizeAspectFill";
// The picture stretched to the bounds.
inline constexpr char AVLayerVideoGravityResize[] = "AVLayerVideoGravityResize";

}  // namespace platform
