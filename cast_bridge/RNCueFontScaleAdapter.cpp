/*
 * Checks run small first, then extra large, then large, so boundaries fall inward: 0.8 and 1.2
 * give "MEDIUM", and 1.44 gives "LARGE".
 */
#include "cast_bridge/RNCueFontScaleAdapter.h"

#include "cast_bridge/RNCueFontScale.h"

namespace cast_bridge {

std::string RNCueFontScaleAdapter::convert(double relativeSize) {
  if (relativeSize < 0.8) return RNCueFontScale::kSmall;
  if (relativeSize > 1.44) return RNCueFontScale::kExtraLarge;
  if (relativeSize > 1.2) return RNCueFontScale::kLarge;
  return RNCueFontScale::kMedium;
}

}  // namespace cast_bridge
