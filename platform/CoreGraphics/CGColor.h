#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The model of a colour space.
enum class CGColorSpaceModel { unknown = -1, monochrome = 0, rgb = 1, cmyk = 2, lab = 3, deviceN = 4, indexed = 5, pattern = 6 };

// A colour: its colour space's model (none for a colour without a colour space) and its components,
// alpha last.
class CGColor {
 public:
  CGColor(std::optional<CGColorSpaceModel> model, std::vector<double> components)
      : model_(model), components_(std::move(components)) {}
  static CGColor rgb(double red, double green, double blue, double alpha = 1) {
    return CGColor(CGColorSpaceModel::rgb, {red, green, blue, alpha});
  }
  static CGColor gray(double gray, double alpha = 1) { return CGColor(CGColorSpaceModel::monochrome, {gray, alpha}); }

  std::optional<CGColorSpaceModel> colorSpaceModel() const { return model_; }
  const std::vector<double>& components() const { return components_; }

  bool operator==(const CGColor&) const = default;

 private:
  std::optional<CGColorSpaceModel> model_;
  std::vector<double> components_;
};

using CGColorRef = std::shared_ptr<const CGColor>;

}  // namespace platform
