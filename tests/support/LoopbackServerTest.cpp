/*
 * Exercises LoopbackServer over real HTTP with httplib::Client. The tests cover fixture serving
 * with content types, request recording, custom handlers, fail and delay rules, and a truncated
 * response. Each test starts its own server on an ephemeral port and configures any rules before
 * start.
 */
#include "tests/support/LoopbackServer.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FixturePath.h"

using test_support::LoopbackRequest;
using test_support::LoopbackResponse;
using test_support::fixtureText;
using test_support::LoopbackServer;

TEST(LoopbackServerTest, ServesFixturesAndRecordsRequests) {
  LoopbackServer server;
  server.start();
  EXPECT_GT(server.port(), 0);
  // url drops a leading '/', so both spellings give one URL.
  EXPECT_EQ(server.url("/hls/clear/master.m3u8"), server.url("hls/clear/master.m3u8"));

  httplib::Client client("127.0.0.1", server.port());
  // The query stays in the recorded target but not in the path, so requestsFor below finds this
  // request by its bare path.
  auto response = client.Get("/hls/clear/master.m3u8?session=1", {{"User-Agent", "VELTARO/1 (test)"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, fixtureText("hls/clear/master.m3u8"));
  EXPECT_EQ(response->get_header_value("Content-Type"), "audio/mpegurl");

  auto missing = client.Get("/hls/clear/absent.m3u8");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A path that climbs above the root is never served from outside it; the test only requires that
  // it is not answered with 200.
  auto outside = client.Get("/../CMakeLists.txt");
  ASSERT_TRUE(outside);
  EXPECT_NE(outside->status, 200);

  const auto recorded = server.requestsFor("/hls/clear/master.m3u8");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].method, "GET");
  EXPECT_EQ(recorded[0].target, "/hls/clear/master.m3u8?session=1");
  EXPECT_EQ(recorded[0].header("user-agent"), "VELTARO/1 (test)");
  // The master playlist, the missing file and the outside path are all recorded, whatever their
  // status.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(LoopbackServerTest, CustomHandlersAndPathRulesComeBeforeFiles) {
  LoopbackServer server;
  // "license" is rooted to "/license", which the request below uses.
  server.handle("POST", "license", [](const LoopbackRequest& request) {
    return LoopbackResponse{201, "licence for " + request.body, "text/plain", {{"X-Served-By", "handler"}}};
  });
  server.failPath("/hls/clear/video_low.m3u8", 500);
  server.delayPath("/hls/clear/video_high.m3u8", std::chrono::milliseconds(50));
  server.start();
  httplib::Client client("127.0.0.1", server.port());

  // The handler echoes the body, and the record keeps it as sent.
  auto licence = client.Post("/license", "spc-bytes", "application/octet-stream");
  ASSERT_TRUE(licence);
  EXPECT_EQ(licence->status, 201);
  EXPECT_EQ(licence->body, "licence for spc-bytes");
  EXPECT_EQ(licence->get_header_value("X-Served-By"), "handler");
  EXPECT_EQ(server.requestsFor("/license").at(0).body, "spc-bytes");

  auto failed = client.Get("/hls/clear/video_low.m3u8");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);

  const auto started = std::chrono::steady_clock::now();
  auto delayed = client.Get("/hls/clear/video_high.m3u8");
  ASSERT_TRUE(delayed);
  EXPECT_EQ(delayed->status, 200);
  // With a 50 ms delay rule, the round trip cannot take less than 50 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
}

TEST(LoopbackServerTest, TruncatedPathAnnouncesTheWholeBodyAndDropsTheConnectionHalfWay) {
  LoopbackServer server;
  // The announced length is the whole file but only half is sent, so the client's read fails with
  // Error::Read.
  server.truncatePath("hls/clear/video_high_0.ts");
  server.start();
  httplib::Client client("127.0.0.1", server.port());
  auto truncated = client.Get("/hls/clear/video_high_0.ts");
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error(), httplib::Error::Read);
  // Only the configured path is truncated; the next segment arrives whole.
  auto whole = client.Get("/hls/clear/video_high_1.ts");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, fixtureText("hls/clear/video_high_1.ts"));
}
