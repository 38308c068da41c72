#pragma once
// Memory for the large parts of a hive: its text and its table of sections.
// A block of a megabyte or more is asked of the kernel in huge pages where
// it offers them: filling 8 MB of fresh memory then costs a few page faults
// rather than one per 4 KiB page, which on a virtual machine is most of the
// cost of reading a large hive. Smaller blocks come from the usual heap.

#include <cstddef>
#include <string>

namespace registry {

void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes);

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return static_cast<T*>(AllocateLarge(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { FreeLarge(block, count * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

// A hive file's bytes.
using HiveBytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

}  // namespace registry
