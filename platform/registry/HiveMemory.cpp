/*
 * Serves small blocks from operator new and large ones from aligned_alloc, with the byte count
 * alone telling them apart.
 */
#include "registry/HiveMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace registry {
namespace {

constexpr std::size_t kLargeBlock = 1 << 20;
constexpr std::size_t kHugePage = 2 << 20;

// Rounds up to a multiple of the alignment, for aligned_alloc: 3 MiB becomes 4, 2 MiB stays.
std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  void* block = std::aligned_alloc(kHugePage, Rounded(bytes));
  if (!block) throw std::bad_alloc();
  // Only advice: without huge pages the block works all the same.
  ::madvise(block, Rounded(bytes), MADV_HUGEPAGE);
  return block;
}

// `bytes` must be the count given to AllocateLarge, or the block may go to the wrong deallocator.
void FreeLarge(void* block, std::size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
  } else {
    std::free(block);
  }
}

}  // namespace registry
