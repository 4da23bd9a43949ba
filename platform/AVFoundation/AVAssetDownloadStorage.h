#pragma once

#include <string_view>

namespace platform {

// Folder, relative to the home directory, where the background asset download session keeps the
// titles it downloads; every download location it announces lies below it.
inline constexpr std::string_view kAssetDownloadsRelativePath = "Library/AssetDownloads";

}  // namespace platform
