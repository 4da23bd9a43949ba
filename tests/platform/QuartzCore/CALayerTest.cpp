/*
 * Checks that a bounds observer fires only when setFrame changes the size, and that setPosition
 * moves the frame around the point. It also checks that sublayers go in at an index, that an index
 * past the end appends, and that inserting an existing sublayer moves it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/QuartzCore/CALayer.h"

using namespace platform;

namespace {

TEST(CALayerTest, ReportsBoundsOnlyWhenTheSizeChangesAndPositionMovesTheFrame) {
  auto layer = CALayer::layer();
  int boundsReports = 0;
  auto token = layer->observe("bounds", NSKeyValueObservingOptions::none, [&](NSObject&, const auto&) { ++boundsReports; });

  layer->setFrame(CGRect::make(10, 20, 300, 200));
  layer->setFrame(CGRect::make(50, 60, 300, 200));  // moved, same size
  EXPECT_EQ(boundsReports, 1);

  layer->setPosition({200, 100});
  // Position is the frame's centre: 200 minus half of 300 gives x 50, and 100 minus half of 200
  // gives y 0.
  EXPECT_EQ(layer->frame(), CGRect::make(50, 0, 300, 200));
  EXPECT_EQ(layer->position(), (CGPoint{200, 100}));
  // Moving by position keeps the size, so the observer still saw only the first change.
  EXPECT_EQ(boundsReports, 1);
}

TEST(CALayerTest, InsertsSublayersAtAnIndex) {
  auto parent = CALayer::layer();
  auto top = CALayer::layer();
  auto bottom = CALayer::layer();
  auto beyond = CALayer::layer();
  parent->addSublayer(top);
  parent->insertSublayer(bottom, 0);
  parent->insertSublayer(beyond, 99);
  EXPECT_EQ(parent->sublayers(), (std::vector<CALayerPtr>{bottom, top, beyond}));
  EXPECT_EQ(bottom->superlayer(), parent);

  // Inserting a sublayer again moves it.
  parent->insertSublayer(beyond, 0);
  EXPECT_EQ(parent->sublayers(), (std::vector<CALayerPtr>{beyond, bottom, top}));
}

}  // namespace
