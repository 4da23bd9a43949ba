#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform_test {

// A playlist made of "#EXTM3U" and lines, each ended by a line feed.
inline std::string hlsPlaylistText(std::initializer_list<std::string_view> lines) {
  std::string text = "#EXTM3U\n";
  for (std::string_view line : lines) text.append(line).append("\n");
  return text;
}

}  // namespace platform_test
