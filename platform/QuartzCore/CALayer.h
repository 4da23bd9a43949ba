#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A layer in a tree of layers; every view has one. Used on the main thread only. Observable key
// path: "bounds" (reported when the size changes).
class CALayer : public NSObject {
 public:
  static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

  CGRect frame() const { return frame_; }
  virtual void setFrame(CGRect frame);
  // The frame's size at origin zero.
  CGRect bounds() const { return {{0, 0}, frame_.size}; }
  // The frame's centre in the superlayer (the anchor point is the middle); setting it moves the frame.
  CGPoint position() const;
  void setPosition(CGPoint position);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  const std::optional<CGColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<CGColor> color) { backgroundColor_ = color; }

  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
  // Moves layer here from any earlier superlayer, on top of the other sublayers.
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  // Moves layer here at index among the sublayers (0: beneath all others; past the end: on top).
  void insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
  void removeFromSuperlayer();

  Value valueForKey(const std::string& key) const override;

 private:
  CGRect frame_;
  bool hidden_ = false;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  std::optional<CGColor> backgroundColor_;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
};

using CALayerPtr = std::shared_ptr<CALayer>;

}  // namespace platform
