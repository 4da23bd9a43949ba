/*
 * Checks Result. A success holds a value that can be moved out, a failure holds only its error,
 * and RETURN_IF_FAILED passes a failure up unchanged through callers whose value type differs.
 */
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
  // Reading the value of a failure throws; reading the error of a success throws
  // bad_optional_access instead.
  EXPECT_THROW(refused.value(), std::bad_variant_access);
}

namespace {

Result<int, std::string> parseDigit(char c) {
  if (c < '0' || c > '9') return std::string("not a digit: ") + c;
  return c - '0';
}

Result<void, std::string> checkNonZeroDigit(char c) {
  auto parsed = parseDigit(c);
  // Example: for '?' the failure "not a digit: ?" is returned as is, even though this function's
  // value type is void.
  RETURN_IF_FAILED(parsed);
  if (*parsed == 0) return std::string("zero");
  // An empty brace return is a success without a value.
  return {};
}

Result<int, std::string> sumOfDigits(char a, char b) {
  auto first = parseDigit(a);
  RETURN_IF_FAILED(first);
  auto second = parseDigit(b);
  RETURN_IF_FAILED(second);
  // Reached only when both digits parsed: '3' and '4' give 7.
  return *first + *second;
}

}  // namespace

TEST(ResultTest, AFailureTravelsUpThroughEachCallerUnchanged) {
  EXPECT_EQ(*sumOfDigits('3', '4'), 7);
  EXPECT_EQ(sumOfDigits('3', 'x').error(), "not a digit: x");
  EXPECT_TRUE(checkNonZeroDigit('5'));
  EXPECT_EQ(checkNonZeroDigit('0').error(), "zero");
  EXPECT_EQ(checkNonZeroDigit('?').error(), "not a digit: ?");
  EXPECT_THROW(checkNonZeroDigit('5').error(), std::bad_optional_access);
}
