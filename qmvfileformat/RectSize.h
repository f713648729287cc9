#pragma once
// Rectangles given by origin and size, as pages and the C interface carry them.

#include <cstddef>
#include <cstdint>

// A page's data rectangle: x and y of the origin, points per line, number of lines.
struct tagRECT_SIZE {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const tagRECT_SIZE&, const tagRECT_SIZE&) = default;
};
static_assert(sizeof(tagRECT_SIZE) == 16);
static_assert(offsetof(tagRECT_SIZE, width) == 8 && offsetof(tagRECT_SIZE, height) == 12);

// The same four values in the layout of the C interface.
struct qmv_rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const qmv_rect&, const qmv_rect&) = default;
};
static_assert(sizeof(qmv_rect) == 16);
