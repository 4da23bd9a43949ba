/*
 * Colour names RNCueColorAdapter returns: the eight corners of the RGB cube, each channel fully on
 * or off, with white and black also reached from grey.
 */
#pragma once

namespace cast_bridge {

// The caption colour names a receiver understands.
struct RNCueColor {
  static constexpr const char* kWhite = "WHITE";
  static constexpr const char* kBlack = "BLACK";
  static constexpr const char* kRed = "RED";
  static constexpr const char* kGreen = "GREEN";
  static constexpr const char* kBlue = "BLUE";
  static constexpr const char* kYellow = "YELLOW";
  static constexpr const char* kMagenta = "MAGENTA";
  static constexpr const char* kCyan = "CYAN";
};

}  // namespace cast_bridge
