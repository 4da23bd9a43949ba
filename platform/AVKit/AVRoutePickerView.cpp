/*
 * Creates the inner button on the first layout, then on every layout stretches each subview to the
 * picker's bounds.
 */
#include "platform/AVKit/AVRoutePickerView.h"

namespace platform {

void AVRoutePickerView::layoutSubviews() {
  if (subviews().empty()) addSubview(std::make_shared<UIButton>());
  for (const auto& subview : subviews()) subview->setFrame(bounds());
}

}  // namespace platform
