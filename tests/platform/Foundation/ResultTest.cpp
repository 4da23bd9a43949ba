#include "platform/Foundation/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

using platform::Result;

TEST(ResultTest, AMoveOnlyValueIsMovedOutAndAFailureGivesOnlyItsError) {
  Result<std::unique_ptr<int>> made(std::make_unique<int>(7));
  ASSERT_TRUE(made);
  std::unique_ptr<int> taken = std::move(made).value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 7);

  Result<int, std::string> refused(std::string("line 2: bad value"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "line 2: bad value");
  EXPECT_THROW(refused.value(), std::bad_variant_access);
}
