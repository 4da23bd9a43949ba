/*
 * Reads the user's caption settings from the platform's media accessibility API and builds a
 * dictionary of text cue style keys. Each colour, opacity, edge style and size goes through its
 * own adapter. Every value is read again on each call, so later changes to the settings show up on
 * the next call.
 */
#include "cast_bridge/RNCaptionAppearance.h"

#include "cast_bridge/RNCueColorAdapter.h"
#include "cast_bridge/RNCueFontEdgeTypeAdapter.h"
#include "cast_bridge/RNCueFontScaleAdapter.h"
#include "cast_bridge/RNCueOpacityAdapter.h"
#include "platform/MediaAccessibility/MACaptionAppearance.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCaptionAppearance::textCueStyle() {
  const auto domain = kMACaptionAppearanceDomainUser;
  // The Copy calls return colour references and the Get calls return plain numbers or an edge
  // style; each read passes null as its second argument.
  CGColorRef background = MACaptionAppearanceCopyBackgroundColor(domain, nullptr);
  double backgroundOpacity = MACaptionAppearanceGetBackgroundOpacity(domain, nullptr);
  CGColorRef foreground = MACaptionAppearanceCopyForegroundColor(domain, nullptr);
  double foregroundOpacity = MACaptionAppearanceGetForegroundOpacity(domain, nullptr);
  auto edgeStyle = MACaptionAppearanceGetTextEdgeStyle(domain, nullptr);
  double relativeSize = MACaptionAppearanceGetRelativeCharacterSize(domain, nullptr);
  CGColorRef window = MACaptionAppearanceCopyWindowColor(domain, nullptr);
  double windowOpacity = MACaptionAppearanceGetWindowOpacity(domain, nullptr);

  // Colour and edge keys are set only when their adapter yields a name, so a colour with no
  // matching name leaves its key out, while both opacity keys and fontScale are always present.
  Dictionary style;
  if (auto name = RNCueColorAdapter::convert(background.get())) style.set("backgroundColor", *name);
  style.set("backgroundOpacity", RNCueOpacityAdapter::convert(backgroundOpacity));
  if (auto name = RNCueColorAdapter::convert(foreground.get())) style.set("fontColor", *name);
  style.set("fontOpacity", RNCueOpacityAdapter::convert(foregroundOpacity));
  if (auto name = RNCueFontEdgeTypeAdapter::convert(edgeStyle)) style.set("fontEdgeType", *name);
  style.set("fontScale", RNCueFontScaleAdapter::convert(relativeSize));
  if (auto name = RNCueColorAdapter::convert(window.get())) style.set("windowColor", *name);
  style.set("windowOpacity", RNCueOpacityAdapter::convert(windowOpacity));
  return style;
}

}  // namespace cast_bridge
