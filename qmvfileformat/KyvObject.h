#pragma once
// One entry of a data file's object lists: which block, where it lies, how large it is.

#include <cstddef>
#include <cstdint>

struct tagSKyvObject {
    int32_t nObjectType = 0;   // 0 = empty entry
    int32_t nOffset = 0;       // absolute position in the file; 0 when the block is absent
    int32_t nSize = 0;         // bytes; what they count depends on the type

    friend bool operator==(const tagSKyvObject&, const tagSKyvObject&) = default;
};
static_assert(sizeof(tagSKyvObject) == 12);
static_assert(offsetof(tagSKyvObject, nOffset) == 4 && offsetof(tagSKyvObject, nSize) == 8);
