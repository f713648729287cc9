#pragma once
// The large buffers of pixel maps that were destroyed (line-corrected values, 16-bit values,
// bitmap rows), kept for the next drawing that needs one of the same count. A page's first
// drawing then writes into memory that is already mapped instead of faulting in tens of MiB of
// fresh pages, however the window gets rid of its earlier map. Any thread may keep and take.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fotrix {

class CDisplayScratch {
public:
    // A kept buffer of exactly count values (its old values still in it), or null. Taken
    // buffers are the caller's.
    template <class T>
    static std::unique_ptr<T[]> Take(std::size_t count);
    // Keeps a buffer of count values for a later Take. Small buffers, which the heap serves at
    // once, are freed; so are the oldest ones once the kept bytes pass a bound.
    template <class T>
    static void Keep(std::unique_ptr<T[]> buffer, std::size_t count);
    // Frees every kept buffer.
    static void Clear();
    // The bytes kept now.
    static std::size_t KeptBytes();

    static constexpr std::size_t kMinBytes = 256 * 1024;
    static constexpr std::size_t kMaxBytes = 96 * 1024 * 1024;
    static constexpr std::size_t kMaxBuffers = 8;
};

extern template std::unique_ptr<int32_t[]> CDisplayScratch::Take<int32_t>(std::size_t);
extern template std::unique_ptr<int16_t[]> CDisplayScratch::Take<int16_t>(std::size_t);
extern template std::unique_ptr<uint16_t[]> CDisplayScratch::Take<uint16_t>(std::size_t);
extern template void CDisplayScratch::Keep<int32_t>(std::unique_ptr<int32_t[]>, std::size_t);
extern template void CDisplayScratch::Keep<int16_t>(std::unique_ptr<int16_t[]>, std::size_t);
extern template void CDisplayScratch::Keep<uint16_t>(std::unique_ptr<uint16_t[]>, std::size_t);

}   // namespace fotrix
