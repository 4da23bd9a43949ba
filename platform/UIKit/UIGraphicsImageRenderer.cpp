/*
 * Implements the image renderer. Pixel dimensions are the point size times the scale, rounded up.
 * image() runs the caller's drawing on a fresh context of that size and wraps the bitmap as an
 * upright image at the same scale.
 */
#include "platform/UIKit/UIGraphicsImageRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/UIKit/UIScreen.h"

namespace platform {

UIGraphicsImageRendererFormat UIGraphicsImageRendererFormat::defaultFormat() {
  return {UIScreen::mainScreen()->scale()};
}

UIGraphicsImageRenderer::UIGraphicsImageRenderer(CGSize size, UIGraphicsImageRendererFormat format)
    : size_(size), format_(format) {}

size_t UIGraphicsImageRenderer::pixelWidth() const {
  // Negative sizes count as zero. For example, 10.3 points at scale 2 is 20.6, rounded up to 21
  // pixels.
  return static_cast<size_t>(std::ceil(std::max(size_.width, 0.0) * format_.scale));
}

size_t UIGraphicsImageRenderer::pixelHeight() const {
  return static_cast<size_t>(std::ceil(std::max(size_.height, 0.0) * format_.scale));
}

std::shared_ptr<UIImage> UIGraphicsImageRenderer::image(const Actions& actions) const {
  CGContext context(pixelWidth(), pixelHeight(), format_.scale);
  UIGraphicsImageRendererContext rendererContext(context);
  // Runs synchronously. The renderer context refers to the local context above, so it must not be
  // kept after actions returns.
  actions(rendererContext);
  return UIImage::imageWithCGImage(context.makeImage(), format_.scale, UIImageOrientation::up);
}

}  // namespace platform
