#pragma once

#include <functional>
#include <memory>

#include "platform/CoreGraphics/CGContext.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// How a renderer makes its bitmaps: pixels per point.
struct UIGraphicsImageRendererFormat {
  double scale = 1;
  // The main screen's scale.
  static UIGraphicsImageRendererFormat defaultFormat();
};

// What a renderer's drawing step draws into.
class UIGraphicsImageRendererContext {
 public:
  explicit UIGraphicsImageRendererContext(CGContext& context) : context_(context) {}
  CGContext& cgContext() { return context_; }

 private:
  CGContext& context_;
};

// Renders images of one size in points: each image starts transparent. Any one thread at a time.
class UIGraphicsImageRenderer {
 public:
  using Actions = std::function<void(UIGraphicsImageRendererContext& context)>;

  UIGraphicsImageRenderer(CGSize size, UIGraphicsImageRendererFormat format);

  // The bitmap's size in pixels: the size in points times the scale, rounded up.
  size_t pixelWidth() const;
  size_t pixelHeight() const;
  // An image of the renderer's size and scale, drawn by actions.
  std::shared_ptr<UIImage> image(const Actions& actions) const;

 private:
  CGSize size_;
  UIGraphicsImageRendererFormat format_;
};

}  // namespace platform
