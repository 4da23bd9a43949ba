/*
 * Plain point, size and rectangle records with memberwise equality. make fills the origin and then
 * the size, so make(1, 2, 3, 4) spans x from 1 to 4. A rectangle counts as empty when either side
 * is zero or negative.
 */
#pragma once

namespace platform {

// Geometry records in points.
struct CGPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  double width = 0;
  double height = 0;
  bool operator==(const CGSize&) const = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;

  static CGRect make(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  bool operator==(const CGRect&) const = default;
};

}  // namespace platform
