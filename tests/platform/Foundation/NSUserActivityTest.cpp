/*
 * Checks that only one activity is current at a time: a later becomeCurrent replaces the earlier
 * one, resignCurrent from a non-current activity changes nothing, and invalidate clears it for
 * good.
 */
#include "platform/Foundation/NSUserActivity.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(NSUserActivityTest, OneActivityIsCurrentUntilItResignsOrIsInvalidated) {
  auto first = std::make_shared<NSUserActivity>("com.example.first");
  auto second = std::make_shared<NSUserActivity>("com.example.second");
  first->becomeCurrent();
  second->becomeCurrent();
  EXPECT_EQ(NSUserActivity::currentActivity(), second);
  first->resignCurrent();
  EXPECT_EQ(NSUserActivity::currentActivity(), second) << "only the current one resigns";

  second->invalidate();
  EXPECT_EQ(NSUserActivity::currentActivity(), nullptr);
  second->becomeCurrent();
  EXPECT_EQ(NSUserActivity::currentActivity(), nullptr) << "an invalidated activity stays ended";
}
