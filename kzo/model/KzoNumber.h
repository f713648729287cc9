#pragma once
// Writing a number into a tagged value that keeps its tag: limits share the type of their
// parameter's value, so a limit computed as a double is stored in the limit's own type.

#include <cmath>
#include <cstdint>
#include <limits>

#include "kzo/model/KyvVariant.h"

// Integer tags take the nearest integer (halves upward), floats the narrowed number, doubles the
// number; other tags are left as they are. False when the tag is not a number.
inline bool KzoStoreNumberInOwnType(KYVVARIANT& target, double dValue)
{
    switch (target.vt) {
    case KYV_I4: {
        const double rounded = std::floor(dValue + 0.5);
        if (std::isnan(rounded))
            target.lVal = 0;
        else if (rounded >= 2147483647.0)
            target.lVal = std::numeric_limits<int32_t>::max();
        else if (rounded <= -2147483648.0)
            target.lVal = std::numeric_limits<int32_t>::min();
        else
            target.lVal = static_cast<int32_t>(rounded);
        return true;
    }
    case KYV_R4:
        target.fltVal = static_cast<float>(dValue);
        return true;
    case KYV_R8:
        target.dblVal = dValue;
        return true;
    default:
        return false;
    }
}
