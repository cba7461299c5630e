/*
 * Obtains and releases memory blocks through the C heap, behind a handle-and-lock interface in
 * which the handle and the address are the same pointer. MemBlockAlloc and AllocLocked both go
 * through BlockAlloc, which answers a failure with a notice and null, while ReleaseLocked clears
 * the caller's handle before it unlocks and frees. With TINTKERN_ALLOC_FAULTS defined, per-thread
 * counters follow these calls and can make one chosen allocation fail.
 */
#include "frame/memblock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tk {
namespace {

#if defined(TINTKERN_ALLOC_FAULTS)
struct FaultState {
    // Absolute value of count at which to fail; 0 means disarmed.
    uint64_t failAt = 0;
    uint64_t count = 0;
    // Signed because a block freed on another thread lowers that thread's count, which can go
    // below zero.
    int64_t live = 0;
    uint64_t notices = 0;
    char lastNotice[64] = {};
};
thread_local FaultState faults;
#endif

void ShowAllocNotice(uint32_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "size = %lu", static_cast<unsigned long>(size));
#if defined(TINTKERN_ALLOC_FAULTS)
    std::memcpy(faults.lastNotice, text, sizeof text);
    ++faults.notices;
#endif
#if defined(_WIN32)
    MessageBoxA(nullptr, text, "Alloc", MB_OK);
#else
    std::fprintf(stderr, "Alloc: %s\n", text);
#endif
}

bool InjectedFailure() {
#if defined(TINTKERN_ALLOC_FAULTS)
    // Counting comes before the comparison, so the first call after arming with n = 1 is the one
    // that fails.
    ++faults.count;
    if (faults.failAt != 0 && faults.count == faults.failAt) {
        // Disarming here makes the failure happen once; later allocations proceed normally.
        faults.failAt = 0;
        return true;
    }
#endif
    return false;
}

}  // namespace

void *BlockAlloc(uint32_t size, bool zeroFill) {
    void *p = nullptr;
    if (!InjectedFailure()) {
        // A zero-byte request still yields a distinct block, as a movable
        // global block would.
        const size_t bytes = size == 0 ? 1 : size;
        p = zeroFill ? std::calloc(bytes, 1) : std::malloc(bytes);
    }
    // Injected and real failures meet here, so both show the notice and return the same null.
    if (p == nullptr) {
        ShowAllocNotice(size);
        return nullptr;
    }
#if defined(TINTKERN_ALLOC_FAULTS)
    ++faults.live;
#endif
    return p;
}

void *BlockLock(void *handle) { return handle; }

uint32_t BlockUnlock(void *) { return 0; }

uint32_t BlockFree(void *handle) {
    if (handle == nullptr) return 1;
    std::free(handle);
#if defined(TINTKERN_ALLOC_FAULTS)
    --faults.live;
#endif
    return 0;
}

TkStatus MemBlockAlloc(MemBlock &block, uint32_t size, bool zeroFill) {
    block.handle = BlockAlloc(size, zeroFill);
    if (block.handle == nullptr) return TK_ERR_ALLOC;
    block.data = BlockLock(block.handle);
    if (block.data == nullptr) {
        // The block is given back and the handle cleared, so the descriptor never keeps a block
        // that could not be locked.
        BlockFree(block.handle);
        block.handle = nullptr;
        return TK_ERR_LOCK;
    }
    block.size = size;
    return TK_OK;
}

TkStatus MemBlockView(MemBlock &block, void *data, void *handle, uint32_t size) {
    block.size = size;
    block.data = data;
    block.handle = handle;
    return TK_OK;
}

TkStatus AllocLocked(uint32_t size, bool zeroFill, void **out) {
    void *handle = BlockAlloc(size, zeroFill);
    if (handle == nullptr) return TK_ERR_ALLOC;
    void *data = BlockLock(handle);
    if (data == nullptr) {
        BlockFree(handle);
        return TK_ERR_LOCK;
    }
    *out = data;
    return TK_OK;
}

TkStatus ReleaseLocked(void *&handle) {
    if (handle == nullptr) return TK_OK;
    void *h = handle;
    // Cleared before anything can fail, so a second call with the same variable finds null and
    // cannot free the block twice.
    handle = nullptr;
    if (BlockUnlock(h) != 0) return TK_ERR_UNLOCK;
    if (BlockFree(h) != 0) return TK_ERR_FREE;
    return TK_OK;
}

namespace testing {
#if defined(TINTKERN_ALLOC_FAULTS)
bool FailAllocationAt(uint64_t n) {
    // Turns a relative request into an absolute one: after 5 allocations, n = 2 sets failAt to 7.
    faults.failAt = n == 0 ? 0 : faults.count + n;
    return true;
}
uint64_t AllocationCount() { return faults.count; }
int64_t LiveBlocks() { return faults.live; }
const char *LastNotice() { return faults.lastNotice; }
uint64_t NoticeCount() { return faults.notices; }
#else
bool FailAllocationAt(uint64_t) { return false; }
uint64_t AllocationCount() { return 0; }
int64_t LiveBlocks() { return 0; }
const char *LastNotice() { return ""; }
uint64_t NoticeCount() { return 0; }
#endif
}  // namespace testing

}  // namespace tk
