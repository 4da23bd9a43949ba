/*
 * Checks that an installed configuration provider is asked once per host for that host's network
 * session. A host made before installation keeps empty headers, two later hosts get the counter's
 * first and second values, and a host hands back the same session on every call. The provider is
 * reset to nullptr at the end so later tests see none.
 */
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/ScriptHost/ScriptHost.h"

using namespace platform;

TEST(URLSessionConfigurationProviderTest, EverySessionOfTheHostIsConfiguredByTheInstalledProvider) {
  auto host = ScriptHost::make();
  EXPECT_TRUE(host->networkSession()->configuration()->httpAdditionalHeaders().empty());

  std::atomic<int> calls{0};
  setURLSessionConfigurationProvider([&] {
    auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
    configuration->setHTTPAdditionalHeaders({{"user-agent", "VELTARO/" + std::to_string(++calls)}});
    return configuration;
  });
  auto first = ScriptHost::make();
  auto second = ScriptHost::make();
  auto firstSession = first->networkSession();
  EXPECT_EQ(first->networkSession(), firstSession);
  EXPECT_EQ(firstSession->configuration()->httpAdditionalHeaders(), (HTTPHeaders{{"user-agent", "VELTARO/1"}}));
  EXPECT_EQ(second->networkSession()->configuration()->httpAdditionalHeaders(),
            (HTTPHeaders{{"user-agent", "VELTARO/2"}}));
  EXPECT_EQ(calls, 2);
  setURLSessionConfigurationProvider(nullptr);
}
