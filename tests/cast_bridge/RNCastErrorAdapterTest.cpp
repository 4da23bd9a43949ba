/*
 * Checks the mapping from integer error codes to error-type strings across the full code table.
 * All errors are made in one arbitrary domain, which shows the domain plays no part in the result.
 */
#include "cast_bridge/RNCastErrorAdapter.h"

#include <gtest/gtest.h>

using cast_bridge::RNCastErrorAdapter;
using platform::Error;

namespace {

// The casting library's error codes, row by row, with the error type each row gives.
struct Row {
  std::vector<int64_t> codes;
  std::optional<std::string> type;
};

// Inclusive on both ends: range(51, 56) yields the six codes 51 through 56, and first greater than
// last yields an empty list.
std::vector<int64_t> range(int64_t first, int64_t last) {
  std::vector<int64_t> codes;
  for (int64_t code = first; code <= last; ++code) codes.push_back(code);
  return codes;
}

// Concatenates the parts in order and keeps duplicates, so one row can mix single codes with
// ranges.
std::vector<int64_t> joined(std::initializer_list<std::vector<int64_t>> parts) {
  std::vector<int64_t> codes;
  for (const auto& part : parts) codes.insert(codes.end(), part.begin(), part.end());
  return codes;
}

}  // namespace

TEST(RNCastErrorAdapterTest, EveryCodeOfEveryRowMapsToItsErrorTypeWhateverTheDomain) {
  // A null error converts to no type at all.
  EXPECT_EQ(RNCastErrorAdapter::convert(nullptr), std::nullopt);
  // Codes 0 and 91 give no type, which differs from the last row: there, leftover codes, including
  // 1000 and negative ones, all become unknownCastError.
  const Row rows[] = {
      {{0, 91}, std::nullopt},
      {{1, 17}, "networkError"},
      {{2}, "timeout"},
      {{3, 41, 42, 43, 45, 46, 47, 48, 100, 101, 102}, "deviceAuthError"},
      {{4, 9}, "invalidRequest"},
      {{5, 103}, "cancelled"},
      {{6}, "replaced"},
      {{7, 13}, "notAllowed"},
      {{8, 19}, "duplicate"},
      {{10}, "bufferFull"},
      {{11}, "messageTooBig"},
      {{12}, "channelError"},
      {{14, 92}, "disconnected"},
      {{15, 18}, "protocolError"},
      {{16}, "maxSenders"},
      {{20, 21, 22}, "receiverApplicationError"},
      {{23, 44}, "sslError"},
      {{24, 25, 26}, "socketError"},
      {{28, 29, 33}, "sessionError"},
      {{30, 31, 32, 34}, "mediaError"},
      {{40}, "authenticationError"},
      {{50, 57, 58, 59}, "broadcastError"},
      {range(51, 56), "keyExchangeError"},
      {{60}, "guestModeError"},
      {range(80, 86), "remoteDisplayError"},
      {{93}, "unsupportedFeature"},
      {joined({{27}, range(35, 39), {49}, range(61, 79), range(87, 90), range(94, 99), {104, 1000, -1, -100}}),
       "unknownCastError"},
  };
  for (const auto& row : rows) {
    for (int64_t code : row.codes) {
      // The code is streamed on failure because a row can hold many codes.
      EXPECT_EQ(RNCastErrorAdapter::convert(Error::make("AnyDomain", code)), row.type) << code;
    }
  }
}
