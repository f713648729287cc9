#pragma once
// The smallest and largest of a run of page values, in one vector pass: saving a page, filtering
// it and drawing it all walk every value for their range.

#include <cstdint>
#include <span>

namespace qmv {

// Widens [lowest, highest] to take in every value; an empty run leaves both as they are.
void WidenValueRange(std::span<const int32_t> values, int32_t& lowest, int32_t& highest);

}  // namespace qmv
