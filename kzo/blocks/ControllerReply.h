#pragma once
// Reading the controller's text replies: integers separated by blanks.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The leading words of the reply that are decimal 32-bit integers, at most nMax of them; the
// first word that is not one ends the reading.
std::vector<int32_t> ReadControllerIntegers(std::wstring_view reply, size_t nMax);
