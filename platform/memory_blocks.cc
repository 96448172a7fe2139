// Memory blocks, the same over every host: each block the host layer's heap
// gives (HostAllocate) is noted until it is given back (HostRelease); 203
// when none can be had, for the C++ library's own allocations too.
#include <algorithm>
#include <new>
#include <vector>

#include "platform/personality.h"

namespace {

// Every block GetMemoryBlock has handed out and ReleaseMemoryBlock has not yet
// taken back, in no particular order. One pointer per block keeps it small;
// appending is amortised O(1), and the rare release searches it.
std::vector<void*> liveBlocks;

void OnNoMemory() {
  FailRun(ErrorHeapOverflow);
}

}  // namespace

void EndRunWhenMemoryRunsOut() {
  std::set_new_handler(OnNoMemory);
}

void* TryGetMemoryBlock(size_t size) {
  CheckKeyboardBreak();
  // A heap may give null for 0 bytes; a block of 0 bytes is still a block to
  // hand out.
  void* block = HostAllocate(size == 0 ? 1 : size);
  if (block != nullptr) liveBlocks.push_back(block);
  return block;
}

void* GetMemoryBlock(size_t size) {
  void* block = TryGetMemoryBlock(size);
  if (block == nullptr) FailRun(ErrorHeapOverflow);
  return block;
}

void ReleaseMemoryBlock(void* block) {
  CheckKeyboardBreak();
  auto found = std::find(liveBlocks.rbegin(), liveBlocks.rend(), block);
  if (found == liveBlocks.rend()) FailRun(ErrorInvalidPointer);
  *found = liveBlocks.back();
  liveBlocks.pop_back();
  HostRelease(block);
}
