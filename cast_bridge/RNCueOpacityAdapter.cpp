/*
 * Steps are matched by exact equality, so 0.5 stays 0.5, 0.51 becomes 0.66 and 0.2 becomes 0.33.
 */
#include "cast_bridge/RNCueOpacityAdapter.h"

#include <initializer_list>

#include "cast_bridge/RNCueOpacity.h"

namespace cast_bridge {

double RNCueOpacityAdapter::convert(double opacity) {
  for (double step : {RNCueOpacity::kQuarter, RNCueOpacity::kHalf, RNCueOpacity::kThreeQuarters, RNCueOpacity::kOpaque}) {
    if (opacity == step) return opacity;
  }
  if (opacity < 0.4) return 0.33;
  if (opacity < 0.8) return 0.66;
  return 1.0;
}

}  // namespace cast_bridge
