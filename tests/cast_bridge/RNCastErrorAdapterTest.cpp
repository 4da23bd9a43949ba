#include "cast_bridge/RNCastErrorAdapter.h"

#include <gtest/gtest.h>

using cast_bridge::RNCastErrorAdapter;
using platform::Error;

TEST(RNCastErrorAdapterTest, CodesMapToTheirErrorTypeWhateverTheDomain) {
  EXPECT_EQ(RNCastErrorAdapter::convert(nullptr), std::nullopt);
  struct Case {
    int64_t code;
    std::optional<std::string> type;
  } cases[] = {
      {0, std::nullopt},          {91, std::nullopt},           {1, "networkError"},         {17, "networkError"},
      {2, "timeout"},             {102, "deviceAuthError"},     {9, "invalidRequest"},       {103, "cancelled"},
      {6, "replaced"},            {13, "notAllowed"},           {19, "duplicate"},           {10, "bufferFull"},
      {11, "messageTooBig"},      {12, "channelError"},         {92, "disconnected"},        {18, "protocolError"},
      {16, "maxSenders"},         {22, "receiverApplicationError"}, {44, "sslError"},     {26, "socketError"},
      {33, "sessionError"},       {34, "mediaError"},           {40, "authenticationError"}, {59, "broadcastError"},
      {51, "keyExchangeError"},   {56, "keyExchangeError"},     {60, "guestModeError"},      {86, "remoteDisplayError"},
      {93, "unsupportedFeature"}, {27, "unknownCastError"},     {49, "unknownCastError"},    {104, "unknownCastError"},
      {-1, "unknownCastError"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(RNCastErrorAdapter::convert(Error::make("AnyDomain", each.code)), each.type) << each.code;
  }
}
