/*
 * Checks that a device converted without a session keeps its id and name with hasFixedVolume
 * false, and that an empty friendly name drops the name key rather than sending an empty string.
 */
#include "cast_bridge/RNCastDeviceAdapter.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(RNCastDeviceAdapterTest, WithoutASessionADeviceHasItsIdNameAndNoFixedVolume) {
  DeviceProfile::CastReceiver receiver;
  receiver.deviceId = "tv-1";
  receiver.friendlyName = "Den";
  EXPECT_EQ(cast_bridge::RNCastDeviceAdapter::convert(CastDevice(receiver), nullptr),
            (Dictionary{{"ID", "tv-1"}, {"name", "Den"}, {"hasFixedVolume", false}}));
  receiver.friendlyName.clear();
  EXPECT_EQ(cast_bridge::RNCastDeviceAdapter::convert(CastDevice(receiver), nullptr),
            (Dictionary{{"ID", "tv-1"}, {"hasFixedVolume", false}}));
}
