// Memory-block layer: every block a context owns is obtained and released here.
#pragma once

#include <cstdint>

#include "tintkern/tintkern.h"

namespace tk {

// Descriptor of a working block: owned (handle == data) or a view (handle null).
struct MemBlock {
    uint32_t size;
    void *data;
    void *handle;
};

void *BlockAlloc(uint32_t size, bool zeroFill);
void *BlockLock(void *handle);
uint32_t BlockUnlock(void *handle);
uint32_t BlockFree(void *handle);

TkStatus MemBlockAlloc(MemBlock &block, uint32_t size, bool zeroFill);
TkStatus MemBlockView(MemBlock &block, void *data, void *handle, uint32_t size);

// Allocates one owned block and locks it: 0, 257 or 258.  On success *out
// holds the address (which is also the block's handle).
TkStatus AllocLocked(uint32_t size, bool zeroFill, void **out);

// Unlocks and frees one owned block (null is skipped): 0, 259 or 260.
// The handle is cleared whatever the result.
TkStatus ReleaseLocked(void *&handle);

// Seam for tests: in a build with TINTKERN_ALLOC_FAULTS defined, the calling
// thread can make its n-th next allocation fail and see the notices shown.
// In a release build these do nothing and keep no state.
namespace testing {
// Fails the n-th BlockAlloc from now on this thread (1 = the next one);
// 0 disarms.  Returns false when the build has no seam.
bool FailAllocationAt(uint64_t n);
// Number of BlockAlloc calls this thread has made so far.
uint64_t AllocationCount();
// Number of BlockAlloc calls not yet matched by BlockFree on this thread.
int64_t LiveBlocks();
// Text of the last allocation-failure notice on this thread, and how many
// notices were shown.
const char *LastNotice();
uint64_t NoticeCount();
}  // namespace testing

}  // namespace tk
