#pragma once
// Window placements read from session and experiment files. Larger numbers come from damaged
// records: no screen shows them, and a window placed there would end beyond the coordinate range.
//
// Threads: any thread (pure functions).

#include "platform/WinTypes.h"

inline constexpr LONG kMaxWindowPlacement = 16384;

// A stored rectangle whose edges all lie within ±16384 and that is not empty.
inline bool IsSanePlacement(const RECT& rc)
{
    const auto sane = [](LONG v) { return v > -kMaxWindowPlacement && v < kMaxWindowPlacement; };
    return sane(rc.left) && sane(rc.top) && sane(rc.right) && sane(rc.bottom) && rc.right > rc.left && rc.bottom > rc.top;
}

// A stored position and size, each above 0 and below 16384.
inline bool IsSanePlacement(long x, long y, long width, long height)
{
    const auto sane = [](long v) { return v > 0 && v < kMaxWindowPlacement; };
    return sane(x) && sane(y) && sane(width) && sane(height);
}
