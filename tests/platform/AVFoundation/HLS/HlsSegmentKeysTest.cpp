/*
 * Checks that HlsSegmentKeys equality compares the keys themselves, so a copy and a separately
 * built equal list compare equal, while a list with a different key or no keys does not. It also
 * checks that size, indexing and empty read the list.
 */
#include "platform/AVFoundation/HLS/HlsSegmentKeys.h"

#include <gtest/gtest.h>

#include <vector>

using platform::HlsKey;
using platform::HlsKeyMethod;
using platform::HlsSegmentKeys;

namespace {

HlsKey key(const char* uri) {
  HlsKey key;
  key.method = HlsKeyMethod::kSampleAes;
  key.uri = uri;
  return key;
}

}  // namespace

TEST(HlsSegmentKeysTest, ComparesTheKeysWhetherTheListIsSharedOrNot) {
  const HlsSegmentKeys keys(std::vector<HlsKey>{key("skd://a"), key("https://b")});
  // shared is a copy of keys. The test expects it to compare equal whether or not the copy shares
  // the underlying list.
  const HlsSegmentKeys shared = keys;
  const HlsSegmentKeys sameKeys(std::vector<HlsKey>{key("skd://a"), key("https://b")});
  const HlsSegmentKeys otherKeys(std::vector<HlsKey>{key("skd://a"), key("https://c")});

  EXPECT_EQ(shared, keys);
  EXPECT_EQ(sameKeys, keys);
  EXPECT_NE(otherKeys, keys);
  EXPECT_NE(HlsSegmentKeys(), keys);
  EXPECT_EQ(HlsSegmentKeys(), HlsSegmentKeys(std::vector<HlsKey>{}));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].uri, "https://b");
  EXPECT_TRUE(HlsSegmentKeys().empty());
}
