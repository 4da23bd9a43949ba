#pragma once

#include <functional>
#include <optional>

#include "platform/Foundation/URL.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// How the in-app message presenter gets views for message images; called on the main thread.
struct AnimatedImageViewProvider {
  // A new view showing the image at a local file URL (none: no image).
  std::function<UIViewPtr(const std::optional<URL>& imageURL)> makeView;
  // Shows the image at a local file URL in a view made by makeView.
  std::function<void(const UIViewPtr& view, const std::optional<URL>& imageURL)> updateView;
};

}  // namespace platform
