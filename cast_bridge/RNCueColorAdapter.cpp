/*
 * Names a caption colour by sorting each component into high, low or between and matching the
 * result against fixed patterns; any component that is between gives no name.
 */
#include "cast_bridge/RNCueColorAdapter.h"

#include "cast_bridge/RNCueColor.h"

namespace cast_bridge {

using namespace platform;

namespace {

enum class Level { high, low, between };

// The limits are strict, so exactly 0.8 or 0.2 counts as between: (0.8, 0, 0) gets no name rather
// than red.
Level levelOf(double component) {
  if (component > 0.8) return Level::high;
  if (component < 0.2) return Level::low;
  return Level::between;
}

}  // namespace

std::optional<std::string> RNCueColorAdapter::convert(const CGColor* color) {
  if (!color || !color->colorSpaceModel()) return std::nullopt;
  const auto& components = color->components();
  // A grey colour is judged by its first component alone, so 0.5 grey gives no name; a grey colour
  // with no components goes on to the RGB check and gives no name there.
  if (*color->colorSpaceModel() == CGColorSpaceModel::monochrome && !components.empty()) {
    Level gray = levelOf(components[0]);
    if (gray == Level::high) return RNCueColor::kWhite;
    if (gray == Level::low) return RNCueColor::kBlack;
    return std::nullopt;
  }
  // Only the first three components are read; a fourth, such as alpha, has no effect.
  if (*color->colorSpaceModel() != CGColorSpaceModel::rgb || components.size() < 3) return std::nullopt;
  using enum Level;
  struct Name {
    const char* name;
    Level red, green, blue;
  };
  static constexpr Name kNames[] = {
      {RNCueColor::kWhite, high, high, high}, {RNCueColor::kBlack, low, low, low},
      {RNCueColor::kRed, high, low, low},     {RNCueColor::kGreen, low, high, low},
      {RNCueColor::kBlue, low, low, high},    {RNCueColor::kYellow, high, high, low},
      {RNCueColor::kMagenta, high, low, high}, {RNCueColor::kCyan, low, high, high},
  };
  Level red = levelOf(components[0]), green = levelOf(components[1]), blue = levelOf(components[2]);
  // Each of the eight high and low patterns appears once, so at most one entry can match.
  for (const auto& each : kNames) {
    if (each.red == red && each.green == green && each.blue == blue) return each.name;
  }
  return std::nullopt;
}

}  // namespace cast_bridge
