/*
 * Checks DeviceSettingsBridge's script-facing methods. Rating restrictions are fixed,
 * accessibility flags are read from the device profile, and the memory footprint comes from the
 * kernel's task VM information. KernelAnswer replaces the kernel reader with a lambda that reports
 * a footprint of 123 together with a chosen status and record count. This lets the tests reach
 * both rejection paths and the smallest record that is accepted, and its destructor puts the
 * testing hook back before the next case.
 */
#include "Veltaro/DeviceSettingsBridge.h"

#include <gtest/gtest.h>

#include "platform/Darwin/MachTask.h"
#include "platform/Foundation/Error.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;

namespace {

// Answers the kernel's task information with a chosen result until destroyed.
struct KernelAnswer {
  KernelAnswer(kern_return_t result, mach_msg_type_number_t count) {
    // [=] copies result and count into the lambda, which is kept after the constructor returns.
    MachTask::setVMInfoReaderForTesting([=](task_vm_info_data_t& info, mach_msg_type_number_t& filled) {
      info.phys_footprint = 123;
      filled = count;
      return result;
    });
  }
  ~KernelAnswer() { MachTask::setVMInfoReaderForTesting(nullptr); }
};

}  // namespace

TEST(DeviceSettingsBridgeTest, RatingRestrictionsAreAlwaysUnrestricted) {
  test_support::ScriptHostDriver driver;
  auto call = driver.callAndWait("DeviceSettings", "getRatingRestrictions");
  EXPECT_EQ(call->resolvedValue(), Value(Dictionary{{"movieRating", 21}, {"tvRating", 21}}));
}

TEST(DeviceSettingsBridgeTest, AccessibilitySettingsFollowTheDeviceAndAutoplayIsOnBeforeThirteen) {
  struct Case {
    const char* systemVersion;
    bool autoplay, captions, reduceMotion;
    bool reportedAutoplay;
  };
  // Traced per case: on 12.4 the device's autoplay is off but true is reported; on 13.0 the
  // device's off is reported as is; on 17.4 on stays on. Captions and reduced motion are always
  // passed through unchanged.
  for (const Case& c : std::initializer_list<Case>{
           {"12.4", false, true, false, true},
           {"13.0", false, false, true, false},
           {"17.4", true, true, true, true},
       }) {
    // The profile is applied before the driver is built in each iteration, and the scope ends with
    // the iteration.
    test_support::DeviceProfileScope profile([&](DeviceProfile& device) {
      device.systemVersion = c.systemVersion;
      device.videoAutoplayEnabled = c.autoplay;
      device.closedCaptioningEnabled = c.captions;
      device.reduceMotionEnabled = c.reduceMotion;
    });
    test_support::ScriptHostDriver driver;
    auto call = driver.callAndWait("DeviceSettings", "getAccessibilitySettings");
    EXPECT_EQ(call->resolvedValue(), Value(Dictionary{{"isAutoPlayPreviewEnabled", c.reportedAutoplay},
                                                      {"isClosedCaptionEnabled", c.captions},
                                                      {"isReducedMotionEnabled", c.reduceMotion}}))
        << c.systemVersion;
  }
}

TEST(DeviceSettingsBridgeTest, MemoryFootprintIsTheProcessFootprintInBytes) {
  test_support::ScriptHostDriver driver;
  auto call = driver.callAndWait("DeviceSettings", "getMemoryFootprint");
  ASSERT_TRUE(call->isResolved());
  ASSERT_TRUE(call->resolvedValue().isInteger());
  // Without a KernelAnswer the real reader runs, so only a positive integer can be expected, not
  // an exact figure.
  EXPECT_GT(call->resolvedValue().asInteger(), 0);
}

TEST(DeviceSettingsBridgeTest, KernelFailureOrAShortRecordRejectsWithTheKernelResult) {
  struct Case {
    kern_return_t result;
    mach_msg_type_number_t count;
    int64_t errorCode;
  };
  // First case: the kernel call fails and its result becomes the error code. Second case: the call
  // succeeds but fills one entry fewer than TASK_VM_INFO_REV1_COUNT, so the request is rejected
  // with the success code 0.
  for (const Case& c : std::initializer_list<Case>{
           {KERN_INVALID_ARGUMENT, TASK_VM_INFO_COUNT, KERN_INVALID_ARGUMENT},
           {KERN_SUCCESS, TASK_VM_INFO_REV1_COUNT - 1, 0},
       }) {
    // The stub lives only for this iteration; its destructor runs before the next case installs
    // another.
    KernelAnswer answer(c.result, c.count);
    test_support::ScriptHostDriver driver;
    auto call = driver.callAndWait("DeviceSettings", "getMemoryFootprint");
    ASSERT_TRUE(call->isRejected());
    auto rejection = call->rejection();
    EXPECT_EQ(rejection.code, "KERN_ERROR");
    EXPECT_EQ(rejection.message, "unable to get memory footprint");
    ASSERT_TRUE(rejection.error);
    EXPECT_EQ(rejection.error->domain(), "KERN_ERROR");
    EXPECT_EQ(rejection.error->code(), c.errorCode);
    EXPECT_TRUE(rejection.error->userInfo().empty());
  }
  // A record filled to exactly TASK_VM_INFO_REV1_COUNT is enough, and the stubbed footprint 123
  // comes back as the resolved value.
  KernelAnswer justEnough(KERN_SUCCESS, TASK_VM_INFO_REV1_COUNT);
  test_support::ScriptHostDriver driver;
  EXPECT_EQ(driver.callAndWait("DeviceSettings", "getMemoryFootprint")->resolvedValue(), Value(123));
}
