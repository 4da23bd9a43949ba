/*
 * Tests the MachTask wrappers. vmInfo reports a physical footprint that grows after 64 MiB are
 * written, and a reader installed for testing takes the place of the kernel query until it is
 * cleared with nullptr. uname fills the machine field with text followed by zero bytes up to the
 * field's end.
 */
#include "platform/Darwin/MachTask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Darwin/UtsName.h"

using namespace platform;

TEST(MachTaskTest, FootprintGrowsWithMemoryTheProcessDirties) {
  auto footprint = [] {
    task_vm_info_data_t info;
    mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
    EXPECT_EQ(MachTask::vmInfo(info, count), KERN_SUCCESS);
    EXPECT_EQ(count, TASK_VM_INFO_COUNT);
    return info.phys_footprint;
  };
  int64_t before = footprint();
  EXPECT_GT(before, 0);
  // 64 << 20 is 67108864 bytes, that is 64 MiB.
  constexpr size_t kSize = 64 << 20;
  auto block = std::make_unique<char[]>(kSize);
  // Writing every byte dirties every page, so the block counts in the footprint.
  std::memset(block.get(), 1, kSize);
  // Only half the block has to show, which leaves room for other changes in the footprint.
  EXPECT_GT(footprint(), before + static_cast<int64_t>(kSize) / 2);
  EXPECT_EQ(block[kSize - 1], 1);
}

TEST(MachTaskTest, TestReaderReplacesTheKernelUntilCleared) {
  MachTask::setVMInfoReaderForTesting(
      [](task_vm_info_data_t&, mach_msg_type_number_t&) { return KERN_INVALID_ARGUMENT; });
  task_vm_info_data_t info;
  mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
  EXPECT_EQ(MachTask::vmInfo(info, count), KERN_INVALID_ARGUMENT);
  MachTask::setVMInfoReaderForTesting(nullptr);
  EXPECT_EQ(MachTask::vmInfo(info, count), KERN_SUCCESS);
}

TEST(MachTaskTest, UnameGivesTheMachineAsAZeroPaddedField) {
  utsname name;
  // Filling with 'x' means any byte uname leaves unwritten stays nonzero and fails the padding
  // check.
  std::memset(&name, 'x', sizeof name);
  ASSERT_EQ(platform::uname(&name), 0);
  size_t length = strnlen(name.machine, sizeof name.machine);
  EXPECT_GT(length, 0u);
  // The text is shorter than the field, so at least one zero byte ends it.
  EXPECT_LT(length, sizeof name.machine);
  for (size_t index = length; index < sizeof name.machine; ++index) ASSERT_EQ(name.machine[index], 0);
}
