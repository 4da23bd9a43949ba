#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using kern_return_t = int;
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;

using mach_msg_type_number_t = uint32_t;

// The task's virtual-memory record, as far as the app reads it.
struct task_vm_info_data_t {
  int64_t virtual_size = 0;
  int64_t resident_size = 0;
  // Memory the task dirtied itself: what the system charges it for.
  int64_t phys_footprint = 0;
};

// The record's full size in words, and the smallest size that still holds phys_footprint.
inline constexpr mach_msg_type_number_t TASK_VM_INFO_COUNT = 89;
inline constexpr mach_msg_type_number_t TASK_VM_INFO_REV1_COUNT = 38;

// The current task's kernel information, read from the process's own memory accounting.
class MachTask {
 public:
  using VMInfoReader = std::function<kern_return_t(task_vm_info_data_t& info, mach_msg_type_number_t& count)>;

  // Fills info; count goes in as the room in words and comes back as the words filled.
  static kern_return_t vmInfo(task_vm_info_data_t& info, mach_msg_type_number_t& count);

  // Tests: answer vmInfo with reader instead; an empty reader restores the real one.
  static void setVMInfoReaderForTesting(VMInfoReader reader);
};

}  // namespace platform
