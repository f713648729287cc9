#pragma once
// Reading the controller's text replies: integers separated by blanks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The leading words of the reply that are decimal 32-bit integers, at most nMax of them; the
// first word that is not one ends the reading.
std::vector<int32_t> ReadControllerIntegers(std::wstring_view reply, size_t nMax);

// The number at the start of the reply as "%lE" reads it; no value when none does.
std::optional<double> ReadControllerNumber(const std::wstring& reply);
std::optional<double> ReadControllerNumber(const std::string& reply);

// A drive-state reply of two status words: 1 when the first lacks nBit, 2 when both carry it,
// else 0; no value when fewer than two words read.
std::optional<int32_t> ReadControllerStateBits(std::wstring_view reply, uint32_t nBit);

// The first word as a signed code spread over -|range| ... |range|; no value without a word.
std::optional<double> ReadControllerRangeCode(std::wstring_view reply, double dRange);
