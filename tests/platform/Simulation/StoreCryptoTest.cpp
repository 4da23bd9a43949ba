/*
 * Checks the simulated store's signing. A signature verifies only against the message and the key
 * that made it. A signed container yields its content only when it is unchanged and checked
 * against the signer's certificate.
 */
#include "platform/Simulation/StoreCrypto.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

TEST(StoreCryptoTest, SignaturesCheckOnlyForTheirMessageAndKey) {
  StoreCrypto key("one"), other("two");
  Data message = Data::fromString("offer");
  Data signature = key.sign(message);
  EXPECT_TRUE(key.verify(message, signature));
  EXPECT_FALSE(key.verify(Data::fromString("offer!"), signature));
  EXPECT_FALSE(other.verify(message, signature));
  EXPECT_FALSE(key.verify(message, Data::fromString("not a signature")));
}

TEST(StoreCryptoTest, ASignedContainerOpensOnlyUnchangedAndWithItsCertificate) {
  StoreCrypto key("store"), other("another store");
  Data content = Data::fromString("{\"bundle_id\": \"com.veltaro.app\"}");
  Data container = key.signedContainer(content);

  EXPECT_EQ(StoreCrypto::openSignedContainer(container, key.certificatePEM()), content);
  EXPECT_FALSE(StoreCrypto::openSignedContainer(container, other.certificatePEM()));
  std::vector<uint8_t> tampered = container.bytes();
  // Locates the content's bytes inside the container, so that the flip below changes the signed
  // payload and not its framing. The assert fails the test if the content is not stored there as
  // plain bytes.
  auto at = std::search(tampered.begin(), tampered.end(), content.bytes().begin(), content.bytes().end());
  ASSERT_NE(at, tampered.end());
  *at ^= 1;
  EXPECT_FALSE(StoreCrypto::openSignedContainer(Data(tampered), key.certificatePEM()));
  EXPECT_FALSE(StoreCrypto::openSignedContainer(Data::fromString("junk"), key.certificatePEM()));
}

}  // namespace
