// An option list as a host allocates it: the header's byte size for n pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tintkern/tintkern.h"

namespace tktest {

class HostOptionList {
public:
    explicit HostOptionList(size_t capacity = 8)
        : storage_(TK_OPTION_LIST_BYTES(capacity)), capacity_(capacity) {}

    // Appends a pair; a null value is an absent option.
    void Add(int32_t tag, const void *value) {
        if (count_ == capacity_) return;
        Pair(count_) = OptionPair{tag, value};
        SetCount(static_cast<int32_t>(++count_));
    }
    // Pair i (below the capacity) in place.
    OptionPair &Pair(size_t i) {
        return *reinterpret_cast<OptionPair *>(storage_.data() + offsetof(OptionList, pairs) +
                                               i * sizeof(OptionPair));
    }
    // Overrides the count word (a host may write zero or a negative count).
    void SetCount(int32_t count) { list()->count = count; }

    OptionList *list() { return reinterpret_cast<OptionList *>(storage_.data()); }
    const OptionList *list() const { return reinterpret_cast<const OptionList *>(storage_.data()); }

private:
    std::vector<unsigned char> storage_;
    size_t capacity_;
    size_t count_ = 0;
};

}  // namespace tktest
