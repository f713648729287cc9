// The display processor's pixel map: creation, the redraw chain, 16-bit scaling and conversion
// to colour indices.

#include "fotrix/ImageDisplayProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fotrix/DisplayParams.h"
#include "fotrix/DisplayScratch.h"
#include "fotrix/Messages.h"
#include "platform/DebugOutput.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/ValueRange.h"

namespace fotrix {
namespace {

// Pages in either of these two map modes go through LightshadePixmapShort after scaling, so
// DrawScaled finishes every row first and measures the 16-bit range again. With
// kMapSlopeDirection, ConvertPixels also skips the table and stores the 16-bit values themselves
// as pixels.
constexpr int kMapLightShade = 3;
constexpr int kMapSlopeDirection = -1;
// This colour mode needs a mask covering the whole page. The drawing code falls back to mode 1
// when HasMask says no, and it repeats that test just before each table is built.
constexpr int kColorModeMasked = 4;

// The origin is always 0,0 and negative sizes from the header become 0, so a page with a bad
// header counts as empty and loops over the rectangle do not run.
tagRECT_SIZE PageRect(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return {0, 0, std::max(rc.width, 0), std::max(rc.height, 0)};
}

// Both sides are widened before the product: 50000 x 50000 gives 2500000000, which a 32-bit int
// could not hold.
std::size_t PixelCount(const tagRECT_SIZE& rc)
{
    return static_cast<std::size_t>(std::max(rc.width, 0)) * static_cast<std::size_t>(std::max(rc.height, 0));
}

// The page's values when it holds its whole rectangle, else null.
const int32_t* WholePageData(const CKyvPage& page)
{
    const int32_t* data = page.GetPageData();
    // The count held is compared with the header's rectangle because callers index up to width *
    // height without looking again. A partly loaded page therefore gives null, the same as a page
    // without data.
    if (data == nullptr || page.GetPageDataHeld() < PixelCount(PageRect(page)))
        return nullptr;
    return data;
}

// A skewed or rotated image reaching this many times past the output and the image is not drawn:
// a page shows that only when its header is damaged.
constexpr int64_t kMaxOversize = 4;

void RefuseDrawing(const wchar_t* why) { platform::DebugOutput(std::wstring(L"Image page not drawn: ") + why); }

// A mask shorter than the page counts as no mask, since ConvertPixels indexes it with page rows
// and columns and would read past its end.
bool HasMask(const CKyvPage& page) { return !page.m_pMask.empty() && page.m_pMask.size() >= PixelCount(PageRect(page)); }

int ScanLineCount(const CKyvPage& page)
{
    const auto* image = dynamic_cast<const CImagePage*>(&page);
    // 0 stands for "no limit": Draw and ConvertPixels then treat the whole page as scanned. Pages
    // that are not a CImagePage always take that route.
    return image != nullptr ? image->GetScanLineCount() : 0;
}

int ScanDirection(const CKyvPage& page)
{
    const auto* image = dynamic_cast<const CImagePage*>(&page);
    return image != nullptr ? image->GetScanDirection() : 0;
}

int16_t ScaleOne(int32_t v, int32_t max, int32_t min, double factor)
{
    // The order of the two tests settles equal bounds: with max and min both 5, a 5 gives 32767
    // and a 4 gives -32768. When max <= min one of the tests catches every value, so the factor is
    // not used.
    if (v >= max)
        return 32767;
    if (v <= min)
        return -32768;
    // For a range of 0 to 100 the factor is 655.36, so 50 becomes 32768 - 32768 = 0 and 25 becomes
    // 16384 - 32768 = -16384.
    return static_cast<int16_t>((static_cast<double>(static_cast<int64_t>(v) - min) * factor) - 32768.0);
}

// 65536 / (max - min) with the difference in 64 bits, so wide ranges neither overflow nor vanish.
double ScaleFactor(int32_t max, int32_t min)
{
    const int64_t range = static_cast<int64_t>(max) - min;
    // Equal bounds give 0 instead of a division by zero. ScaleRun never multiplies by that 0,
    // because it sends max <= min through ScaleOne.
    return range != 0 ? 65536.0 / static_cast<double>(range) : 0.0;
}

// Branch-free form of ScaleOne for an ordered range: at max the formula gives 32768, which the
// upper clamp turns into 32767; at or below min it gives -32768 or less.
inline int16_t ScaleOrdered(int32_t v, double lowest, double factor)
{
    double d = (static_cast<double>(v) - lowest) * factor - 32768.0;
    d = d < -32768.0 ? -32768.0 : d;
    d = d > 32767.0 ? 32767.0 : d;
    // The cast drops the fraction towards zero. With min 0 and max 3 the factor is 21845.33, so a
    // 1 gives -10922.67 and is stored as -10922. The vector forms must truncate in the same way,
    // or the picture would depend on the processor.
    return static_cast<int16_t>(static_cast<int32_t>(d));
}

// Reading ahead of the hardware prefetcher, which stops at page boundaries, keeps a pass over a
// page that does not fit the caches closer to the memory bandwidth. A prefetch never faults, so
// the address may lie past the values.
constexpr std::uintptr_t kReadAhead = 2048;

inline void ReadAhead(const void* at)
{
    // The sum is made on integers because moving a pointer far past the end of its array is
    // undefined even if it is never read. 2048 bytes is 512 values of 32 bits ahead.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + kReadAhead));
}

// What a scaling pass learns of a run as it scales it: with find, the range of the values read
// (widened from max and min); with compare, whether any 16-bit value differs from the one it
// overwrites.
struct SScaleSeen {
    // These two are input as well as output: a pass only widens them. A caller that sets find must
    // start them from a value inside its range or from an earlier run, since the default 0 would
    // otherwise join the range.
    int32_t max = 0;
    int32_t min = 0;
    bool find = false;
    bool compare = false;
    // Once set, this stays set through later runs with the same record, so a caller may pass one
    // record to several runs and ask once at the end.
    bool changed = false;
};

// This is the whole pass on plain processors and the tail of both vector forms. It starts from
// what seen already holds and merges into it, so a run cut in two gives the same answer as one
// run. The template flags take the unused work out of the loop.
template <bool Find, bool Compare>
void ScaleOrderedScalar(const int32_t* from, int16_t* to, std::size_t n, double lowest, double factor, SScaleSeen& seen)
{
    int32_t hi = seen.max;
    int32_t lo = seen.min;
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const int16_t v = ScaleOrdered(from[i], lowest, factor);
        // The old value has to be read before the store below replaces it.
        if constexpr (Compare)
            changed = changed || to[i] != v;
        to[i] = v;
        if constexpr (Find) {
            hi = from[i] > hi ? from[i] : hi;
            lo = from[i] < lo ? from[i] : lo;
        }
    }
    if constexpr (Find) {
        seen.max = hi;
        seen.min = lo;
    }
    seen.changed = seen.changed || changed;
}

#if defined(__x86_64__)
// The same double operations, eight values a step: the int32 to double conversion and the
// difference are exact, the product and the subtraction round as the scalar ones do, and the
// clamped results fit 16 bits, so the saturating pack equals the cast.
template <bool Find, bool Compare>
[[gnu::target("avx2")]] void ScaleOrderedAvx2(const int32_t* from, int16_t* to, std::size_t n, double lowest,
                                              double factor, SScaleSeen& seen)
{
    const __m256d low = _mm256_set1_pd(lowest);
    const __m256d f = _mm256_set1_pd(factor);
    const __m256d offset = _mm256_set1_pd(32768.0);
    const __m256d floor = _mm256_set1_pd(-32768.0);
    const __m256d ceiling = _mm256_set1_pd(32767.0);
    // Every lane starts from the range known so far, so the reduction after the loop includes it,
    // and a run shorter than eight values leaves it as it was.
    __m256i hi = _mm256_set1_epi32(seen.max);
    __m256i lo = _mm256_set1_epi32(seen.min);
    __m128i differ = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Sixteen values fill 64 bytes, so one prefetch every second step is enough for each cache
        // line.
        if (i % 16 == 0)
            ReadAhead(from + i);
        __m128i half[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4 * k));
            __m256d d = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(v), low), f), offset);
            d = _mm256_min_pd(_mm256_max_pd(d, floor), ceiling);
            // The truncating conversion is needed here: the rounding one would differ from the
            // scalar cast for values such as -10922.67.
            half[k] = _mm256_cvttpd_epi32(d);
        }
        // Both halves are 128-bit registers, so the pack keeps the values in order and no lane
        // permute is needed.
        const __m128i scaled = _mm_packs_epi32(half[0], half[1]);
        if constexpr (Compare)
            differ = _mm_or_si128(differ, _mm_xor_si128(scaled, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), scaled);
        if constexpr (Find) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            hi = _mm256_max_epi32(hi, v);
            lo = _mm256_min_epi32(lo, v);
        }
    }
    if constexpr (Find) {
        alignas(32) int32_t highs[8];
        alignas(32) int32_t lows[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(highs), hi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lows), lo);
        seen.max = *std::max_element(highs, highs + 8);
        seen.min = *std::min_element(lows, lows + 8);
    }
    // differ gathers the XOR of old and new values, so any bit left in it means that some value
    // changed. The test yields 1 only for an all-zero register.
    if constexpr (Compare)
        seen.changed = seen.changed || _mm_testz_si128(differ, differ) == 0;
    // The remaining values, at most seven, are done last, after seen has been written back, so
    // that the scalar pass widens the range found here instead of starting afresh.
    ScaleOrderedScalar<Find, Compare>(from + i, to + i, n - i, lowest, factor, seen);
}
#endif

#if defined(__x86_64__)
// The same double operations again, sixteen values a step in 512-bit registers.
template <bool Find, bool Compare>
[[gnu::target("avx512f,avx512vl")]] void ScaleOrderedAvx512(const int32_t* from, int16_t* to, std::size_t n, double lowest,
                                                           double factor, SScaleSeen& seen)
{
    const __m512d low = _mm512_set1_pd(lowest);
    const __m512d f = _mm512_set1_pd(factor);
    const __m512d offset = _mm512_set1_pd(32768.0);
    const __m512d floor = _mm512_set1_pd(-32768.0);
    const __m512d ceiling = _mm512_set1_pd(32767.0);
    // All lanes are selected, so the masks change no result.
    constexpr __mmask8 all8 = 0xff;
    constexpr __mmask16 all16 = 0xffff;
    __m512i hi = _mm512_set1_epi32(seen.max);
    __m512i lo = _mm512_set1_epi32(seen.min);
    __m128i differ = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        ReadAhead(from + i);
        // Each round takes eight values, because a 512-bit register holds eight doubles; two
        // rounds make the sixteen of a step.
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 8 * k));
            // The zero-masked forms are the same instructions without an undefined source register.
            __m512d d = _mm512_sub_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_maskz_cvtepi32_pd(all8, v), low), f), offset);
            d = _mm512_maskz_min_pd(all8, _mm512_maskz_max_pd(all8, d, floor), ceiling);
            const __m256i whole = _mm512_maskz_cvttpd_epi32(all8, d);
            // The saturating narrowing never has to saturate, as the doubles were already clamped
            // to the 16-bit range.
            const __m128i scaled = _mm256_maskz_cvtsepi32_epi16(all8, whole);
            auto* out = reinterpret_cast<__m128i*>(to + i + 8 * k);
            if constexpr (Compare)
                differ = _mm_or_si128(differ, _mm_xor_si128(scaled, _mm_loadu_si128(out)));
            _mm_storeu_si128(out, scaled);
        }
        if constexpr (Find) {
            const __m512i v = _mm512_loadu_si512(from + i);
            hi = _mm512_maskz_max_epi32(all16, hi, v);
            lo = _mm512_maskz_min_epi32(all16, lo, v);
        }
    }
    if constexpr (Find) {
        alignas(64) int32_t highs[16];
        alignas(64) int32_t lows[16];
        _mm512_store_si512(highs, hi);
        _mm512_store_si512(lows, lo);
        seen.max = *std::max_element(highs, highs + 16);
        seen.min = *std::min_element(lows, lows + 16);
    }
    if constexpr (Compare)
        seen.changed = seen.changed || _mm_testz_si128(differ, differ) == 0;
    // Up to fifteen values remain for the scalar pass, which widens the range and adds to the
    // changed flag just written.
    ScaleOrderedScalar<Find, Compare>(from + i, to + i, n - i, lowest, factor, seen);
}
#endif

// Needs max > min, which ScaleRun ensures. The widest permitted registers are chosen afresh for
// each run, so a new limit from LimitVectorUnits applies from the next run on, and every choice
// gives the same values.
template <bool Find, bool Compare>
void ScaleOrderedRun(const int32_t* from, int16_t* to, std::size_t n, double lowest, double factor, SScaleSeen& seen)
{
#if defined(__x86_64__)
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx512)) {
        ScaleOrderedAvx512<Find, Compare>(from, to, n, lowest, factor, seen);
        return;
    }
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2)) {
        ScaleOrderedAvx2<Find, Compare>(from, to, n, lowest, factor, seen);
        return;
    }
#endif
    ScaleOrderedScalar<Find, Compare>(from, to, n, lowest, factor, seen);
}

// With pSeen, also learns what pSeen asks for.
void ScaleRun(const int32_t* from, int16_t* to, std::size_t n, int32_t max, int32_t min, double factor,
              SScaleSeen* pSeen = nullptr)
{
    // An empty or reversed range cannot use the clamped formula, as a factor of 0 would turn every
    // value into -32768. Here values at or above max must give 32767 and the others -32768.
    if (max <= min) {
        for (std::size_t i = 0; i < n; ++i) {
            const int16_t v = ScaleOne(from[i], max, min, factor);
            if (pSeen != nullptr && pSeen->compare && to[i] != v)
                pSeen->changed = true;
            to[i] = v;
        }
        // The check for n comes first because minmax_element returns the end of an empty run,
        // which must not be read.
        if (pSeen != nullptr && pSeen->find && n > 0) {
            const auto [lo, hi] = std::minmax_element(from, from + n);
            pSeen->max = std::max(pSeen->max, *hi);
            pSeen->min = std::min(pSeen->min, *lo);
        }
        return;
    }
    const double lowest = static_cast<double>(min);
    // A record that asks for nothing stands in when the caller passes none, so the passes below
    // always have one to write to.
    SScaleSeen none;
    SScaleSeen& seen = pSeen != nullptr ? *pSeen : none;
    // One difference is all the caller wants to know, so once it has been seen the cheaper pass
    // without comparison takes over. The changed flag survives, because the passes only ever add
    // to it.
    const bool compare = seen.compare && !seen.changed;
    if (seen.find)
        compare ? ScaleOrderedRun<true, true>(from, to, n, lowest, factor, seen)
                : ScaleOrderedRun<true, false>(from, to, n, lowest, factor, seen);
    else
        compare ? ScaleOrderedRun<false, true>(from, to, n, lowest, factor, seen)
                : ScaleOrderedRun<false, false>(from, to, n, lowest, factor, seen);
}

void LookUpScalar(const uint16_t* lut, const int16_t* from, uint16_t* to, std::size_t n)
{
    // lut points at the entry for value 0, in the middle of the 65536 entries, so negative values
    // index backwards from it. A pointer to the start of the table would be wrong here.
    for (std::size_t i = 0; i < n; ++i)
        to[i] = lut[from[i]];
}

#if defined(__x86_64__)
// Eight table reads a step. A 32-bit gather at an entry also reads the one after it, so the last
// entry is read from the one before it instead: nothing outside the 65536 entries is touched.
[[gnu::target("avx2")]] void LookUpAvx2(const uint16_t* lut, const int16_t* from, uint16_t* to, std::size_t n)
{
    const __m256i top = _mm256_set1_epi32(32767);
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const auto* base = reinterpret_cast<const int*>(lut);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i half[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i index = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8 * k)));
            // The comparison gives -1 in lanes that hold 32767 and 0 elsewhere, so it serves both
            // as the correction added to the index and as the mask for the blend.
            const __m256i last = _mm256_cmpeq_epi32(index, top);
            // At the last entry gather from the one before and take the upper half.
            const __m256i at = _mm256_add_epi32(index, last);
            // The scale of 2 matches the two-byte entries, and each gather fetches two neighbours.
            // For index 32767 it reads entries 32766 and 32767, and the wanted one sits in the
            // upper 16 bits.
            const __m256i pair = _mm256_i32gather_epi32(base, at, 2);
            const __m256i value = _mm256_blendv_epi8(pair, _mm256_srli_epi32(pair, 16), last);
            // The neighbour's bits are cleared, since the unsigned pack would otherwise see large
            // numbers and saturate them to 65535.
            half[k] = _mm256_and_si256(value, low16);
        }
        // packus works per 128-bit lane: restore the order afterwards.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(half[0], half[1]), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), packed);
    }
    LookUpScalar(lut, from + i, to + i, n - i);
}
#endif

// The table in blocks of 256 entries, each held as its first entry and up to two changes (the
// offset in the block and the difference there), for tables whose entries fit a byte. Blocks with
// more changes or wider entries are marked and looked up in the table itself.
struct SBlockTable {
    // The arrays are aligned to 64 bytes because Lookup256 reads them with aligned loads, which
    // fault on other addresses.
    alignas(64) uint8_t base[256];
    alignas(64) uint8_t change[2][256];
    alignas(64) uint8_t step[2][256];
    alignas(64) uint8_t other[256];
    bool any = false;      // some block is described
    bool marked = false;   // some block is not
    int changes = 0;       // the most changes of a described block
};

// Runs through each block once, noting where an entry differs from the one before. It describes
// the table as it is now, so blocks made before the table was rebuilt must not be used afterwards.
void MakeBlockTable(const uint16_t* lut, SBlockTable& blocks)
{
    blocks.any = false;
    blocks.marked = false;
    blocks.changes = 0;
    for (int b = 0; b < 256; ++b) {
        // Block 0 starts at value -32768 and block 128 at value 0, so the block number is the
        // value's high byte with its sign bit flipped.
        const uint16_t* entry = lut + (b << 8) - 32768;
        bool fits = entry[0] < 256;
        int changes = 0;
        // An offset of 0 adds its step to the whole block, so unused changes have step 0.
        uint8_t change[2] = {0, 0};
        uint8_t step[2] = {0, 0};
        for (int k = 1; k < 256 && fits; ++k) {
            if (entry[k] == entry[k - 1])
                continue;
            // A third change or an entry of 256 and more ends the scan and marks the block.
            fits = entry[k] < 256 && changes < 2;
            if (fits) {
                change[changes] = static_cast<uint8_t>(k);
                // A fall is stored modulo 256: from 7 to 4 the step is 253, and adding it to 7 in
                // a byte gives 260 - 256 = 4 again.
                step[changes] = static_cast<uint8_t>(entry[k] - entry[k - 1]);
                ++changes;
            }
        }
        // For a marked block the first entry may be cut to its low byte here. That does no harm
        // because LookUpBlocks overwrites the results of marked blocks from the table itself.
        blocks.base[b] = static_cast<uint8_t>(entry[0]);
        for (int c = 0; c < 2; ++c) {
            blocks.change[c][b] = change[c];
            blocks.step[c][b] = step[c];
        }
        blocks.other[b] = fits ? 0 : 1;
        blocks.any = blocks.any || fits;
        blocks.marked = blocks.marked || !fits;
        // Marked blocks do not count towards the maximum, so one irregular block does not force
        // the pass with two changes on all the others.
        if (fits)
            blocks.changes = std::max(blocks.changes, changes);
    }
}

#if defined(__x86_64__)
// 256-entry byte table look-up of 64 indices: two 128-entry permutes chosen by the top bit.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Lookup256(const uint8_t* table, __m512i index,
                                                                        __mmask64 upper)
{
    const __m512i* t = reinterpret_cast<const __m512i*>(table);
    // The permute uses only the low seven bits of each index, so this reads entries 0 to 127 and
    // the next line entries 128 to 255. Both are looked up for every index, and the top bit then
    // picks one.
    const __m512i lower = _mm512_permutex2var_epi8(_mm512_load_si512(t), index, _mm512_load_si512(t + 1));
    const __m512i higher = _mm512_permutex2var_epi8(_mm512_load_si512(t + 2), index, _mm512_load_si512(t + 3));
    return _mm512_mask_blend_epi8(upper, lower, higher);
}

// 64 values a step through the block table in registers, with Changes changes per block; values
// in marked blocks (where Marked says there are any) are read from the table itself.
template <int Changes, bool Marked>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void LookUpBlocks(const uint16_t* lut, const SBlockTable& blocks,
                                                                 const int16_t* from, uint16_t* to, std::size_t n)
{
    alignas(64) uint8_t even[64];
    alignas(64) uint8_t odd[64];
    // These are the positions of the low and high bytes in two registers of 16-bit values taken
    // together: bytes 0, 2, 4 up to 126, and 1, 3, 5 up to 127.
    for (int k = 0; k < 64; ++k) {
        even[k] = static_cast<uint8_t>(2 * k);
        odd[k] = static_cast<uint8_t>(2 * k + 1);
    }
    const __m512i lowBytes = _mm512_load_si512(even);
    const __m512i highBytes = _mm512_load_si512(odd);
    const __m512i sign = _mm512_set1_epi8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i a = _mm512_loadu_si512(from + i);
        const __m512i b = _mm512_loadu_si512(from + i + 32);
        // Block of a value: its high byte with the sign flipped; offset in the block: its low byte.
        const __m512i block = _mm512_xor_si512(_mm512_permutex2var_epi8(a, highBytes, b), sign);
        // As an example, the value 300 is 0x012C: its high byte 0x01 flips to 0x81, block 129, and
        // its low byte gives offset 44. Block 129 starts at value 256, and 256 + 44 is 300.
        const __m512i offset = _mm512_permutex2var_epi8(a, lowBytes, b);
        const __mmask64 upper = _mm512_movepi8_mask(block);
        __m512i value = Lookup256(blocks.base, block, upper);
        // Each change adds its step to the values at or past its offset. With base 7, a change at
        // offset 10 and step 1, offset 9 stays 7 and offset 12 becomes 8. A block with fewer
        // changes than the pass handles adds 0 for the rest.
        for (int c = 0; c < Changes; ++c) {
            const __mmask64 past = _mm512_cmpge_epu8_mask(offset, Lookup256(blocks.change[c], block, upper));
            value = _mm512_mask_add_epi8(value, past, value, Lookup256(blocks.step[c], block, upper));
        }
        // The 64 byte results are widened with zeros to two registers of 32 entries, in the order
        // in which they were read.
        _mm512_storeu_si512(to + i, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xff, value, 0)));
        _mm512_storeu_si512(to + i + 32, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xff, value, 1)));
        if constexpr (Marked) {
            const __m512i marked = Lookup256(blocks.other, block, upper);
            const __mmask64 other = _mm512_test_epi8_mask(marked, marked);
            // Each turn takes the lowest set bit and clears it, so the loop runs once per value in
            // a marked block and not at all when there are none.
            for (uint64_t left = other; left != 0; left &= left - 1) {
                const std::size_t k = i + static_cast<std::size_t>(__builtin_ctzll(left));
                to[k] = lut[from[k]];
            }
        }
    }
    LookUpScalar(lut, from + i, to + i, n - i);
}
#endif

// out[i] = lut[from[i]] for a contiguous run; blocks is made from lut on first use.
void LookUpRun(const uint16_t* lut, std::unique_ptr<SBlockTable>& blocks, const int16_t* from, uint16_t* to,
               std::size_t n)
{
#if defined(__x86_64__)
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx512)) {
        // The block table is kept by the caller for all runs that use the same lut. ConvertPixels
        // holds it for one drawing only, which keeps it in step with a table rebuilt between
        // drawings.
        if (blocks == nullptr) {
            blocks = std::make_unique<SBlockTable>();
            MakeBlockTable(lut, *blocks);
        }
        // If no block could be described, every value would need a single read from the table, so
        // the gather below takes over.
        if (blocks->any) {
            const bool marked = blocks->marked;
            switch (blocks->changes) {
            case 0: marked ? LookUpBlocks<0, true>(lut, *blocks, from, to, n) : LookUpBlocks<0, false>(lut, *blocks, from, to, n); break;
            case 1: marked ? LookUpBlocks<1, true>(lut, *blocks, from, to, n) : LookUpBlocks<1, false>(lut, *blocks, from, to, n); break;
            default: marked ? LookUpBlocks<2, true>(lut, *blocks, from, to, n) : LookUpBlocks<2, false>(lut, *blocks, from, to, n); break;
            }
            return;
        }
    }
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2)) {
        LookUpAvx2(lut, from, to, n);
        return;
    }
#else
    (void)blocks;
#endif
    LookUpScalar(lut, from, to, n);
}

}   // namespace

namespace {

// The counters are byte-typed, so every pointer and bound is a local the stores cannot reach.
void CountRow(const int16_t* row, std::size_t n, uint8_t* low, uint32_t* high)
{
    for (std::size_t x = 0; x < n; ++x) {
        // Shifts -32768..32767 to 0..65535 so that the value can serve as an index.
        const auto v = static_cast<std::size_t>(row[x] + 32768);
        // A byte counter that wraps to 0 has seen 256 values, which are carried into the wide
        // counter. 600 equal values make two carries, 512, and leave 88 in the byte, so the counts
        // are complete only after the bytes have been added too.
        if (++low[v] == 0)
            high[v] += 256;
    }
}

}   // namespace

namespace {

// 65536 counters (entry 0 for -32768) of the values of r in rows of the given width, added to counts.
void CountHistogram(const int16_t* values, int width, const tagRECT_SIZE& r, uint32_t* counts)
{
    // The byte counters start at 0 for each call and what is left in them is added at the end.
    // counts is not cleared here, so a caller that wants a fresh histogram must zero it first.
    std::vector<uint8_t> low(65536, 0);
    for (int y = r.y; y < r.y + r.height; ++y)
        CountRow(values + static_cast<std::size_t>(y) * width + r.x, static_cast<std::size_t>(r.width), low.data(), counts);
    for (std::size_t v = 0; v < 65536; ++v)
        counts[v] += low[v];
}

std::atomic<int> g_vectorLimit{static_cast<int>(CImageDisplayProcessor::EVectorUnits::Avx512)};

}   // namespace

CImageDisplayProcessor::EVectorUnits CImageDisplayProcessor::LimitVectorUnits(EVectorUnits limit)
{
    // Returns the limit that was in force, so a caller can put it back afterwards. The limit is
    // shared by the whole process and affects drawings on other threads too.
    return static_cast<EVectorUnits>(g_vectorLimit.exchange(static_cast<int>(limit)));
}

bool CImageDisplayProcessor::UsesVectorUnits(EVectorUnits units)
{
    // The comparison relies on the enumerators rising with the register width. A limit can only
    // take units away: what the processor lacks is still refused below.
    if (static_cast<int>(units) > g_vectorLimit.load(std::memory_order_relaxed))
        return false;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // One answer covers all the AVX-512 code: the scaling pass needs the f and vl parts, the block
    // look-up f, bw and vbmi. A processor with only some of them uses the AVX2 forms if it has
    // those.
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    switch (units) {
    case EVectorUnits::Scalar: return true;
    case EVectorUnits::Avx2: return avx2;
    case EVectorUnits::Avx512: return avx512;
    }
    return false;
#else
    return units == EVectorUnits::Scalar;
#endif
}

// Scales the page row by row on demand, so that ConvertPixels can look a row up while it is still
// in the cache. It owns none of the memory it points to, and the buffers must outlive the last
// call of Finish.
struct CImageDisplayProcessor::SRowScale {
    const int32_t* pData = nullptr;
    int16_t* pOut = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    int32_t nMax = 0;
    int32_t nMin = 0;
    double dFactor = 0.0;
    uint32_t* pHistogram = nullptr;   // 65536 counters over rcHistogram, or null
    // Byte counters in front of pHistogram: a quarter of the cache lines per count; each wrap
    // carries 256 into pHistogram, and Finish adds what is left.
    uint8_t* pLowCounts = nullptr;
    // Must lie within the page, as Through uses it unclipped; the same holds for rcFound.
    tagRECT_SIZE rcHistogram;
    SFoundRange* pFound = nullptr;   // range of rcFound, or null
    tagRECT_SIZE rcFound;
    // With bCompare, the rows are compared with what the buffer held before, until one differs.
    bool bCompare = false;
    bool bChanged = false;
    int nDone = 0;   // rows scaled so far, from the first

    // Scales every row up to and including row.
    void Through(int row)
    {
        // Rows are scaled strictly from the top and each just once. Asking for row 7 after row 3
        // scales rows 4 to 7, and asking for an earlier row again does nothing.
        for (; nDone <= row && nDone < nHeight; ++nDone) {
            const std::size_t at = static_cast<std::size_t>(nDone) * static_cast<std::size_t>(nWidth);
            const bool compare = bCompare && !bChanged;
            // Inside the range's rows the line is cut into three runs, left of rcFound, within it
            // and right of it, because values outside its columns have to be scaled but must not
            // widen the range.
            if (pFound != nullptr && nDone >= rcFound.y && nDone < rcFound.y + rcFound.height) {
                // The range is found over the columns of rcFound as they are scaled.
                const auto left = static_cast<std::size_t>(rcFound.x);
                const auto inside = static_cast<std::size_t>(rcFound.width);
                SScaleSeen outside;
                outside.compare = compare;
                // Starts from the range of the rows above, so the result written back below covers
                // all rows so far.
                SScaleSeen seen{pFound->nMax, pFound->nMin, true, compare, false};
                ScaleRun(pData + at, pOut + at, left, nMax, nMin, dFactor, &outside);
                ScaleRun(pData + at + left, pOut + at + left, inside, nMax, nMin, dFactor, &seen);
                ScaleRun(pData + at + left + inside, pOut + at + left + inside,
                         static_cast<std::size_t>(nWidth) - left - inside, nMax, nMin, dFactor, &outside);
                pFound->nMax = seen.max;
                pFound->nMin = seen.min;
                bChanged = bChanged || outside.changed || seen.changed;
            } else {
                SScaleSeen seen;
                seen.compare = compare;
                ScaleRun(pData + at, pOut + at, static_cast<std::size_t>(nWidth), nMax, nMin, dFactor, &seen);
                bChanged = bChanged || seen.changed;
            }
            // The row is counted straight after scaling, from the 16-bit output, so no second pass
            // over the page is needed.
            if (pHistogram != nullptr && nDone >= rcHistogram.y && nDone < rcHistogram.y + rcHistogram.height) {
                CountRow(pOut + at + rcHistogram.x, static_cast<std::size_t>(rcHistogram.width), pLowCounts, pHistogram);
            }
        }
    }
    void Finish()
    {
        // May be called more than once: the second time no row is left and pLowCounts is null, so
        // nothing is added twice. DrawScaled depends on this, as its guard calls Finish again
        // after the explicit calls.
        Through(nHeight - 1);
        if (pLowCounts != nullptr) {
            for (std::size_t v = 0; v < 65536; ++v)
                pHistogram[v] += pLowCounts[v];
            pLowCounts = nullptr;
        }
    }
};

SPixMap::~SPixMap()
{
    // Each count has to describe its buffer, as it is the only size handed on with it. Code that
    // replaces one of these buffers must update the count with it.
    CDisplayScratch::Keep(std::move(pCorrectedData), nCorrectedCount);
    CDisplayScratch::Keep(std::move(pShortData), nShortCount);
    // Rows a caller swapped in have no count this record knows.
    if (pPixels != nullptr && pPixels.get() == pPixelsMade)
        CDisplayScratch::Keep(std::move(pPixels), nPixelsMade);
}

std::unique_ptr<SPixMap> CImageDisplayProcessor::CreatePixmap(CKyvPage* pPage, const tagSContrast* pContrast)
{
    if (pPage == nullptr)
        return nullptr;
    std::unique_ptr<SPixMap> map;
    try {
        map = std::make_unique<SPixMap>();
        map->pLUT = CDisplayParams::m_pLUTData;
        map->pPage = pPage;
        // The new record covers the whole page, both for what is shown and for where the range is
        // measured; callers may narrow either rectangle before drawing.
        map->rcData = PageRect(*pPage);
        map->rcDataRange = map->rcData;
        const tagSContrast& contrast = pContrast != nullptr ? *pContrast : CDisplayParams::m_sDefaultContrast;
        // Type 1 turns the image by the page's own angle and type 2 by the one in the settings.
        // Anything else leaves it upright, which also lets ConvertPixels write bitmap rows
        // directly.
        switch (contrast.AngleType) {
        case 1: map->fAngle = pPage->GetAngle(); break;
        case 2: map->fAngle = contrast.PlotAngle; break;
        default: map->fAngle = 0.0f; break;
        }
        // The record gets its own copy of the settings, because drawing changes them: the colour
        // mode may fall back and the bounds are overwritten. The caller's settings stay as they
        // were.
        map->pContrast = std::make_unique<tagSContrast>(contrast);
        map->pContrast->fSpare2[0] = pPage->GetZScale();
        map->pContrast->fSpare2[1] = pPage->GetZOffset();
    } catch (const std::bad_alloc&) {
        ShowMessage(30129);
        return nullptr;
    }
    return map;
}

std::unique_ptr<SPixMap> CImageDisplayProcessor::CreatePixmap(CKyvPage* pPage, SIZE size, int nColorMode, int nMapMode,
                                                              int nColors)
{
    tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    contrast.ColorMode = nColorMode;
    contrast.MapMode = nMapMode;
    // Any colour mode other than 0 takes its second colour count from the display parameters
    // instead of nColors; UpdateImageData follows the same rule.
    const int second = nColorMode != 0 ? CDisplayParams::m_nGrayColorCount : nColors;
    return ConvertPage2BMP(pPage, size, &contrast, nColors, second);
}

void CImageDisplayProcessor::SizePixmap(SPixMap* pMap, int width, int height)
{
    if (pMap == nullptr)
        return;
    // A -1 in either size keeps the output rectangle as it is, but the sizing below still runs, so
    // changes made to the record's other fields are taken in.
    if (width != -1 && height != -1)
        pMap->rcOutput = {0, 0, width, height};
    PixmapSizeMap(pMap);
}

void CImageDisplayProcessor::UpdateImageData(SPixMap* pMap, int nColors, int width, int height, BOOL bNoBackground)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return;
    tagSContrast& contrast = *pMap->pContrast;
    if (contrast.ColorMode == kColorModeMasked && !HasMask(*pMap->pPage))
        contrast.ColorMode = 1;
    // When a background colour is needed, one index is set aside for it. With 64 colours nColors
    // becomes 63, and nBackground is then set to 63, just past the indices left for the data.
    if (bNoBackground == 0 && NeedBackGndColor(pMap) == 1)
        --nColors;
    const int second = contrast.ColorMode != 0 ? CDisplayParams::m_nGrayColorCount : nColors;
    contrast.nSpare5 = nColors;
    pMap->nBackground = static_cast<int16_t>(nColors);
    SizePixmap(pMap, width, height);
    // A redraw that stopped early (no values) leaves the previous bitmap rows as they are. (The
    // buffer's address cannot tell: a new buffer may be given the address of the one before.)
    if (Draw(pMap, nColors, second, true) == EDrawn::Rows && pMap->pPixels != nullptr)
        pMap->pPixels = MakeImageData(pMap->pPixels.get(), pMap->rcImage);
}

void CImageDisplayProcessor::DrawPixmapImage(SPixMap* pMap, int nColors, int nSecondColors)
{
    // Asks for top-down rows without padding, whereas the bitmap paths ask for bottom-up ones.
    Draw(pMap, nColors, nSecondColors, false);
}

CImageDisplayProcessor::EDrawn CImageDisplayProcessor::Draw(SPixMap* pMap, int nColors, int nSecondColors, bool bBottomUp)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return EDrawn::Nothing;
    if (!IsDrawableGeometry(pMap)) {
        RefuseDrawing(L"its scales or angle are not finite numbers");
        return EDrawn::Nothing;
    }
    CKyvPage& page = *pMap->pPage;
    tagSContrast& contrast = *pMap->pContrast;
    const float zScale = page.GetZScale();
    const float zOffset = page.GetZOffset();
    // Written again on each redraw, since the page's scales may have changed since the record was
    // made. DrawScaled replaces both with the factors for 16-bit values unless the range is empty.
    contrast.fSpare2[0] = zScale;
    contrast.fSpare2[1] = zOffset;

    const tagRECT_SIZE pageRect = PageRect(page);
    tagRECT_SIZE r = pageRect;
    // On an unfinished scan only the lines measured so far are corrected. A 512 x 512 page with
    // 100 lines and direction 0 is limited to 512 x 100; with another direction the columns are
    // limited instead.
    if (const int lines = ScanLineCount(page); lines != 0) {
        if (ScanDirection(page) == 0)
            r.height = std::min(r.height, lines);
        else
            r.width = std::min(r.width, lines);
    }
    // Callers set both rectangles; nothing is read outside the page.
    ClipRect(r, pMap->rcDataRange);
    ClipRect(pageRect, pMap->rcData);

    const int32_t* data = PixmapArrayTransform(pMap, 0, r);
    if (data == nullptr || PixelCount(pageRect) == 0)
        return EDrawn::Nothing;

    if (pMap->bFixedRange != 0)
        return DrawScaled(pMap, nColors, nSecondColors, bBottomUp, data, contrast.Max, contrast.Min, nullptr);
    const tagRECT_SIZE& range = pMap->rcDataRange;
    // An equal address says only that the same buffer is used, not that its values are unchanged.
    // The remembered range is therefore a guess, which the drawing below checks.
    const bool sameRange = pMap->pFoundData == data && pMap->rcFound == range;
    const bool shaded = contrast.MapMode == kMapLightShade || contrast.MapMode == kMapSlopeDirection;
    // Three redraws of unchanged data show the path: the first measures and remembers the range,
    // the second measures the same one and marks it as settled, and from the third on the range is
    // checked while scaling, which saves a pass over the page.
    if (range.width < 1 || range.height < 1 || shaded || !sameRange || !pMap->bFoundSettled) {
        int32_t max = 0;
        int32_t min = 0;
        // An empty range leaves both bounds at 0, and the page is then drawn as having equal
        // bounds.
        LongMaxMin(data, pageRect, range, max, min);
        pMap->bFoundSettled = sameRange && max == pMap->nFoundMax && min == pMap->nFoundMin;
        pMap->nFoundMax = max;
        pMap->nFoundMin = min;
        pMap->rcFound = range;
        pMap->pFoundData = data;
        return DrawScaled(pMap, nColors, nSecondColors, bBottomUp, data, max, min, nullptr);
    }

    // The range has held over the last redraws: draw with it, and again if the values now hold
    // another, from the record's state before the first drawing.
    const tagSContrast before = contrast;
    // ConvertPixels replaces the image size with the one after skew and rotation. A second drawing
    // that started from that result would enlarge it again.
    const tagRECT_SIZE imageBefore = pMap->rcImage;
    const tagRECT_SIZE rangeBefore = pMap->rcDataRange;
    // The search starts from a value inside the range because it only ever widens; starting from 0
    // would report 0 as the minimum of values between 50 and 90. The range is known not to be
    // empty here.
    const int32_t first = data[static_cast<std::size_t>(range.y) * pageRect.width + range.x];
    SFoundRange found{first, first};
    const EDrawn drawn = DrawScaled(pMap, nColors, nSecondColors, bBottomUp, data, pMap->nFoundMax, pMap->nFoundMin, &found);
    // found is complete at this point even if not every page row was shown, as DrawScaled scales
    // all remaining rows before it returns.
    if (found.nMax == pMap->nFoundMax && found.nMin == pMap->nFoundMin)
        return drawn;
    pMap->nFoundMax = found.nMax;
    pMap->nFoundMin = found.nMin;
    pMap->bFoundSettled = false;
    contrast = before;
    pMap->rcImage = imageBefore;
    pMap->rcDataRange = rangeBefore;
    return DrawScaled(pMap, nColors, nSecondColors, bBottomUp, data, found.nMax, found.nMin, nullptr);
}

// Scales the page to 16 bits, builds the table and converts to pixels, in one of three orders.
// Without a histogram the table comes first and rows are scaled as they are shown. With a settled
// histogram the old counts are used in the same way and checked. Otherwise the whole page is
// scaled and counted before the table is built.
CImageDisplayProcessor::EDrawn CImageDisplayProcessor::DrawScaled(SPixMap* pMap, int nColors, int nSecondColors, bool bBottomUp,
                                        const int32_t* data, int32_t max, int32_t min, SFoundRange* pFound)
{
    CKyvPage& page = *pMap->pPage;
    tagSContrast& contrast = *pMap->pContrast;
    const float zScale = page.GetZScale();
    const float zOffset = page.GetZOffset();
    const tagRECT_SIZE pageRect = PageRect(page);
    contrast.MaxDisplay = max;
    contrast.MinDisplay = min;

    const int32_t measuredMax = max;
    const int32_t measuredMin = min;
    const auto count = static_cast<int>(PixelCount(pageRect));
    // Every value is rewritten, so the previous redraw's buffer serves when it has the same size.
    std::unique_ptr<int16_t[]> scaled;
    const bool kept = pMap->pShortData != nullptr && pMap->nShortCount == static_cast<uint32_t>(count);
    // The kept histogram counts the buffer's values only until they are rewritten: the paths
    // below that check or count them say so again.
    const bool histogramKept = kept && pMap->pHistogramValues == pMap->pShortData.get() &&
                               pMap->vHistogramCounted.size() == 65536;
    const bool histogramSettled = histogramKept && pMap->bHistogramSettled;
    // The claim is withdrawn before any row is rewritten, so leaving early cannot pair old counts
    // with new values.
    pMap->pHistogramValues = nullptr;
    pMap->bHistogramSettled = false;
    if (kept)
        scaled = std::move(pMap->pShortData);
    else if (scaled = CDisplayScratch::Take<int16_t>(static_cast<std::size_t>(count)); scaled == nullptr)
        scaled = std::make_unique_for_overwrite<int16_t[]>(static_cast<std::size_t>(count));
    // Hands on a buffer of the wrong size; a buffer that is being reused has already been moved
    // out above.
    CDisplayScratch::Keep(std::move(pMap->pShortData), pMap->nShortCount);
    pMap->nShortCount = 0;
    if (measuredMax != measuredMin) {
        // Turns 16-bit values back into physical ones as value * fSpare2[0] + fSpare2[1]. For a
        // range of 0 to 65536 with zScale 2 and no offset these are 2 and 65536, so -32768 gives 0
        // and 0 gives 65536. The difference is taken in 64 bits, as a wide range would overflow
        // 32.
        const float shortScale = static_cast<float>(static_cast<double>(static_cast<int64_t>(measuredMax) - measuredMin) /
                                                    65536.0 * zScale);
        contrast.fSpare2[0] = shortScale;
        contrast.fSpare2[1] = static_cast<float>(measuredMin) * zScale + zOffset + 32768.0f * shortScale;
    }
    SRowScale rows;
    rows.pData = data;
    rows.pOut = scaled.get();
    rows.nWidth = pageRect.width;
    rows.nHeight = pageRect.height;
    rows.nMax = max;
    rows.nMin = min;
    rows.dFactor = ScaleFactor(max, min);
    rows.pFound = pFound;
    rows.rcFound = pMap->rcDataRange;
    // The record takes the buffer before it is filled, because ConvertPixels reads it from there.
    // The array itself does not move, so rows.pOut stays valid.
    pMap->pShortData = std::move(scaled);
    pMap->nShortCount = static_cast<uint32_t>(count);
    // Whatever stops the redraw, every row ends up scaled.
    struct SFinish {
        explicit SFinish(SRowScale& r) : rows(r) {}
        SFinish(const SFinish&) = delete;
        SFinish& operator=(const SFinish&) = delete;
        ~SFinish() { rows.Finish(); }
        SRowScale& rows;
    } finish(rows);
    // The 16-bit range after scaling, as ScaleLongToShort leaves it.
    max = 32767;
    min = -32768;

    const bool shaded = contrast.MapMode == kMapLightShade || contrast.MapMode == kMapSlopeDirection;
    // A table that is to be kept needs no histogram, so a record with bKeepLUT set can take the
    // one-pass route.
    const bool countHistogram = pMap->bKeepLUT == 0 && LUTNeedsHistogram(contrast);
    if (!shaded && !countHistogram) {
        // The table depends on the range alone: it is built first and every row is looked up
        // right after it is scaled.
        contrast.Max = max;
        contrast.Min = min;
        if (contrast.ColorMode == kColorModeMasked && !HasMask(page))
            contrast.ColorMode = 1;
        if (pMap->bKeepLUT == 0)
            PixmapSetLUT(pMap, nColors, nSecondColors);
        PixmapSetMapping(pMap);
        return ConvertPixels(pMap, bBottomUp, &rows);
    }

    tagRECT_SIZE histogramRange = pMap->rcDataRange;
    ClipRect(pageRect, histogramRange);
    const bool counting = countHistogram && histogramRange.width > 0 && histogramRange.height > 0;
    // Each row is compared with the last redraw's values, which tells whether they settled.
    const bool sameValues = counting && histogramKept && pMap->rcHistogramCounted == histogramRange;
    // Comparing makes sense only while the buffer still holds the values its histogram was counted
    // from, over the same rectangle. New buffers hold arbitrary contents.
    rows.bCompare = sameValues && !shaded;
    if (sameValues && !shaded && histogramSettled) {
        // The values have held: the table is built from their histogram at once and every row
        // is looked up right after it is scaled, unless the values turn out to have changed.
        const tagSContrast contrastBefore = contrast;
        const tagRECT_SIZE imageBefore = pMap->rcImage;
        contrast.Max = max;
        contrast.Min = min;
        if (contrast.ColorMode == kColorModeMasked && !HasMask(page))
            contrast.ColorMode = 1;
        // Uses the previous redraw's counts, although not a single row has been scaled yet.
        SetLUT(pMap, nColors, nSecondColors, pMap->vHistogramCounted.data(), histogramRange);
        PixmapSetMapping(pMap);
        const EDrawn drawn = ConvertPixels(pMap, bBottomUp, &rows);
        // bChanged covers the whole page only after this: a reduced view skips page rows, and a
        // change in one of them would otherwise go unnoticed.
        rows.Finish();
        pMap->pHistogramValues = pMap->pShortData.get();
        if (!rows.bChanged) {
            pMap->bHistogramSettled = true;
            return drawn;
        }
        // The values changed, so the drawing just made used a table from outdated counts. Settings
        // and image size are put back and everything but the scaling is done again.
        contrast = contrastBefore;
        pMap->rcImage = imageBefore;
        // CountHistogram adds to what it finds, so the old counts have to go first.
        std::fill(pMap->vHistogramCounted.begin(), pMap->vHistogramCounted.end(), 0u);
        CountHistogram(pMap->pShortData.get(), pageRect.width, histogramRange, pMap->vHistogramCounted.data());
        contrast.Max = max;
        contrast.Min = min;
        if (contrast.ColorMode == kColorModeMasked && !HasMask(page))
            contrast.ColorMode = 1;
        SetLUT(pMap, nColors, nSecondColors, pMap->vHistogramCounted.data(), histogramRange);
        PixmapSetMapping(pMap);
        return ConvertPixels(pMap, bBottomUp, nullptr);
    }

    // The histogram is counted while scaling when its range is the one the table will take.
    std::vector<uint32_t> histogram;
    std::vector<uint8_t> lowCounts;
    if (counting) {
        // Takes over the last redraw's vector for its storage; the assignment below then clears
        // it, usually without allocating.
        histogram = std::move(pMap->vHistogramCounted);
        histogram.assign(65536, 0);
        lowCounts.assign(65536, 0);
        rows.pHistogram = histogram.data();
        rows.pLowCounts = lowCounts.data();
        rows.rcHistogram = histogramRange;
    }
    // Must run while the two counter vectors exist. They are declared after the finish guard and
    // so are destroyed before it; by then this call has left the guard no rows to scale and no
    // counters to read.
    rows.Finish();

    if (shaded) {
        // This step works on the finished 16-bit values in place, and it is the reason the full
        // range set above no longer holds and is measured again. An empty range keeps the full
        // one.
        LightshadePixmapShort(pMap, nColors);
        ShortMaxMin(pMap->pShortData.get(), pageRect, pMap->rcDataRange, max, min);
    }
    contrast.Max = max;
    contrast.Min = min;
    if (contrast.ColorMode == kColorModeMasked && !HasMask(page))
        contrast.ColorMode = 1;
    if (pMap->bKeepLUT == 0)
        SetLUT(pMap, nColors, nSecondColors, histogram.empty() ? nullptr : histogram.data(), histogramRange);
    // After shading the buffer no longer holds the counted values, so their histogram is not
    // remembered.
    if (counting && !shaded) {
        // Settled means that two redraws in a row gave the same values over the same rectangle;
        // only then does the next one trust the counts before scaling.
        pMap->bHistogramSettled = sameValues && !rows.bChanged;
        pMap->vHistogramCounted = std::move(histogram);
        pMap->rcHistogramCounted = histogramRange;
        pMap->pHistogramValues = pMap->pShortData.get();
    }
    PixmapSetMapping(pMap);
    return ConvertPixels(pMap, bBottomUp, nullptr);
}

// The result belongs to the page or to the record, never to the caller: the page's own values when
// no correction is active, otherwise the corrected buffer. Mode 1 only prepares that buffer, and
// mode 2 corrects into an existing one without making a first one.
int32_t* CImageDisplayProcessor::PixmapArrayTransform(SPixMap* pMap, int nMode, const tagRECT_SIZE& rect)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return nullptr;
    CKyvPage& page = *pMap->pPage;
    const tagSContrast& contrast = *pMap->pContrast;
    const tagRECT_SIZE pageRect = PageRect(page);
    const std::size_t count = PixelCount(pageRect);
    const int32_t* source = WholePageData(page);
    // Without values there is nothing to correct, however many rows the header claims.
    if (source == nullptr || count == 0)
        return nullptr;

    const bool active = contrast.ScaleMode != 0 || contrast.SmoothFlag != 0;
    const bool sized = pMap->pCorrectedData != nullptr && pMap->nCorrectedCount == count;
    tagRECT_SIZE r = rect;
    ClipRect(pageRect, r);
    // A new or kept buffer starts as zeros, unless the correction below is about to write all of it.
    const bool writesAll = nMode != 1 && r.x == 0 && r.y == 0 && r.width == pageRect.width && r.height == pageRect.height;
    if (nMode != 2 || (pMap->pCorrectedData != nullptr && !sized)) {
        if (active) {
            if (!sized) {
                pMap->pCorrectedData = CDisplayScratch::Take<int32_t>(count);
                if (pMap->pCorrectedData == nullptr)
                    pMap->pCorrectedData =
                        writesAll ? std::make_unique_for_overwrite<int32_t[]>(count) : std::make_unique<int32_t[]>(count);
                else if (!writesAll)
                    std::fill_n(pMap->pCorrectedData.get(), count, 0);
                pMap->nCorrectedCount = static_cast<uint32_t>(count);
            }
        } else {
            // With corrections switched off the old result is dropped, so that the page's own
            // values are drawn again.
            pMap->pCorrectedData.reset();
            pMap->nCorrectedCount = 0;
        }
    }
    if (pMap->pCorrectedData == nullptr)
        return page.GetPageData();
    if (nMode == 1 || !active)
        return pMap->pCorrectedData.get();

    const int scanType = page.GetScan();
    int reverse = 0;
    // For scale mode 3 the lowest bit of the scan type gives the direction, and for modes 3 and 4
    // a negative scale along the scan axis turns it round. With scan type 1, mode 3 and a negative
    // X scale, reverse goes from 1 to 0.
    if (contrast.ScaleMode == 3)
        reverse = scanType & 1;
    if (contrast.ScaleMode == 3 || contrast.ScaleMode == 4) {
        if ((scanType < 2 && page.GetXScale() < 0.0f) || (scanType >= 2 && page.GetYScale() < 0.0f))
            reverse = reverse != 0 ? 0 : 1;
    }

    const int width = pageRect.width;
    const int height = pageRect.height;
    int32_t* corrected = pMap->pCorrectedData.get();
    // Scan types from 2 on run along columns. LineCorrect needs neighbouring values in one line,
    // so each column is copied out, corrected there and put back; rows below are corrected
    // straight from the page into the buffer.
    if (scanType >= 2) {
        std::vector<int32_t> line(static_cast<std::size_t>(height));
        for (int c = r.x; c < r.x + r.width; ++c) {
            for (int y = 0; y < height; ++y)
                line[static_cast<std::size_t>(y)] = source[static_cast<std::size_t>(y) * width + c];
            LineCorrect(height, contrast.SmoothFlag, contrast.ScaleMode, line.data(), 0.0f, contrast.HighPass, reverse,
                        contrast.SmoothMode);
            Image_Y_Line(1, c, line.data(), corrected, width, height);
        }
    } else {
        for (int y = r.y; y < r.y + r.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * width;
            LineCorrectInto(width, contrast.SmoothFlag, contrast.ScaleMode, source + at, corrected + at, 0.0f,
                            contrast.HighPass, reverse, contrast.SmoothMode);
        }
    }
    return corrected;
}

// For each image column and row, finds the page column and row it shows. It must run after the
// image size is set and before ConvertPixels, which returns without drawing when the maps are
// missing. rcImage still has to hold the size before skew and rotation.
void CImageDisplayProcessor::PixmapSetMapping(SPixMap* pMap)
{
    if (pMap == nullptr || pMap->pPage == nullptr)
        return;
    const CKyvPage& page = *pMap->pPage;
    const tagRECT_SIZE pageRect = PageRect(page);
    const tagRECT_SIZE& data = pMap->rcData;
    const int iw = std::max(pMap->rcImage.width, 0);
    const int ih = std::max(pMap->rcImage.height, 0);
    pMap->pColumnMap = std::make_unique<int32_t[]>(static_cast<std::size_t>(iw));
    pMap->pRowMap = std::make_unique<int32_t[]>(static_cast<std::size_t>(ih));

    // Single-precision stepping can land one past the edge: entries are kept inside the page.
    auto fill = [](int32_t* map, int count, float start, float step, int limit) {
        float position = start;
        for (int i = 0; i < count; ++i) {
            map[i] = std::clamp(static_cast<int32_t>(position), 0, std::max(limit - 1, 0));
            position += step;
        }
    };
    if (iw > 0) {
        const float sx = static_cast<float>(data.width) / static_cast<float>(iw);
        // Four page columns on eight image columns give a step of 0.5 and the map 0,0,1,1,2,2,3,3.
        // A negative scale starts at 4 - 0.95 * 0.5 = 3.525 and counts down to 3,3,2,2,1,1,0,0.
        // The 0.95 keeps each position just above a whole number, where rounding cannot drop it
        // into the next column.
        if (page.GetXScale() > 0.0f)
            fill(pMap->pColumnMap.get(), iw, static_cast<float>(data.x), sx, pageRect.width);
        else
            fill(pMap->pColumnMap.get(), iw, static_cast<float>(data.x) + static_cast<float>(data.width) - 0.95f * sx, -sx,
                 pageRect.width);
    }
    if (ih > 0) {
        const float sy = static_cast<float>(data.height) / static_cast<float>(ih);
        const float yScale = pMap->bFixedScale != 0 ? pMap->fFixedYScale : page.GetYScale();
        // The test is the other way round from the columns: image rows run downwards, so with a
        // positive Y scale the first image row shows the last page row.
        if (yScale < 0.0f)
            fill(pMap->pRowMap.get(), ih, static_cast<float>(data.y), sy, pageRect.height);
        else
            fill(pMap->pRowMap.get(), ih, static_cast<float>(data.y) + static_cast<float>(data.height) - 0.95f * sy, -sy,
                 pageRect.height);
    }
}

// The 16-bit values and both maps must be complete before this call, as no row is scaled on demand
// here.
void CImageDisplayProcessor::ConvertDataToLUTPixels(SPixMap* pMap) { ConvertPixels(pMap, false, nullptr); }

// Turns the 16-bit values into pixels through the two maps and the table, then applies mask, skew
// and rotation. On success rcImage holds the final size. The old pixels are taken out first, so a
// refusal in here leaves the record without any.
CImageDisplayProcessor::EDrawn CImageDisplayProcessor::ConvertPixels(SPixMap* pMap, bool bBottomUp, SRowScale* pRows)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return EDrawn::Nothing;
    const CKyvPage& page = *pMap->pPage;
    const tagSContrast& contrast = *pMap->pContrast;
    const tagRECT_SIZE pageRect = PageRect(page);
    const int width = pageRect.width;
    const int iw = std::max(pMap->rcImage.width, 0);
    const int ih = std::max(pMap->rcImage.height, 0);
    std::unique_ptr<uint16_t[]> previous = std::move(pMap->pPixels);
    // Only rows that this record made have a known size. A buffer that a caller swapped in counts
    // as 0 and is not written to again.
    const std::size_t madeCount = previous != nullptr && previous.get() == pMap->pPixelsMade ? pMap->nPixelsMade : 0;
    pMap->pPixelsMade = nullptr;
    pMap->nPixelsMade = 0;
    if (pMap->pShortData == nullptr || pMap->nShortCount < PixelCount(pageRect) || pMap->pColumnMap == nullptr ||
        pMap->pRowMap == nullptr || pMap->pLUT == nullptr)
        return EDrawn::Nothing;

    // A fixed scale also switches the skew off, as the page's own XY scale does not belong to it.
    const float xyScale = pMap->bFixedScale != 0 ? 0.0f : page.GetXYscale();
    const float yScale = pMap->bFixedScale != 0 ? pMap->fFixedYScale : page.GetYScale();
    const bool skew = xyScale != 0.0f && yScale != 0.0f;
    {
        // The sizes skew and rotation give, bounded before anything is allocated.
        const int64_t limit = kMaxOversize * std::max({pMap->rcOutput.width, pMap->rcOutput.height, iw, ih, 1});
        int w = iw;
        int h = ih;
        if (skew)
            SkewPixmap(nullptr, 0, xyScale / yScale, w, h);
        // The width is tested before the rotation overwrites it: a turn could bring it back under
        // the limit although the skewed image in between would be far too large.
        const bool skewFits = w <= limit;
        if (pMap->fAngle != 0.0f)
            RotatePixmap(nullptr, 0, pMap->fAngle, w, h);
        if (!skewFits || w > limit || h > limit) {
            RefuseDrawing(L"its skew or rotation reaches far past the output");
            return EDrawn::Nothing;
        }
    }
    // Without skew or rotation the rows go straight into the padded bottom-up bitmap layout.
    const bool bottomUp = bBottomUp && !skew && pMap->fAngle == 0.0f;
    // Bitmap rows are padded to a multiple of four entries: five columns give a stride of eight.
    // Skew and rotation take rows without padding, so those drawings use the bare width.
    const int stride = bottomUp ? (iw + 3) & ~3 : iw;
    const std::size_t pixelCount = static_cast<std::size_t>(stride) * static_cast<std::size_t>(ih);
    // Every row and its padding are written below, so the last redraw's rows serve again.
    std::unique_ptr<uint16_t[]> pixels;
    if (bottomUp && madeCount == pixelCount && pixelCount != 0)
        pixels = std::move(previous);
    else if (pixels = CDisplayScratch::Take<uint16_t>(pixelCount); pixels == nullptr)
        pixels = std::make_unique_for_overwrite<uint16_t[]>(pixelCount);
    CDisplayScratch::Keep(std::move(previous), madeCount);
    for (int y = 0; y < ih && stride > iw; ++y)
        std::fill(pixels.get() + static_cast<std::size_t>(y) * stride + iw, pixels.get() + static_cast<std::size_t>(y + 1) * stride,
                  uint16_t{0});
    // Maps an image row to its place in the buffer: with ten rows bottom-up, row 0 is stored as
    // the tenth. All row access goes through this, so the code below need not know the layout.
    auto rowOf = [&](int y) { return pixels.get() + static_cast<std::size_t>(bottomUp ? ih - 1 - y : y) * stride; };
    const int16_t* shortData = pMap->pShortData.get();
    const uint16_t* lut = pMap->pLUT;
    const int32_t* columns = pMap->pColumnMap.get();
    const int32_t* rows = pMap->pRowMap.get();
    const bool direct = contrast.MapMode == kMapSlopeDirection;
    std::unique_ptr<SBlockTable> blocks;
    const int lines = ScanLineCount(page);
    const int direction = ScanDirection(page);
    const auto background = static_cast<uint16_t>(pMap->nBackground);
    // One page column per image column, in order: rows are read as runs.
    bool contiguous = iw > 0;
    for (int x = 1; x < iw && contiguous; ++x)
        contiguous = columns[x] == columns[0] + x;

    // Rows are visited in page order, which a monotonic row map gives by walking it forwards or
    // backwards; rows scaled on demand need it.
    bool rising = true;
    bool falling = true;
    for (int y = 1; y < ih; ++y) {
        rising = rising && rows[y] >= rows[y - 1];
        falling = falling && rows[y] <= rows[y - 1];
    }
    // Page rows are read forwards either way, as the memory prefetch expects.
    const bool backwards = !rising && falling;
    if (pRows != nullptr && !rising && !falling) {
        pRows->Finish();
        pRows = nullptr;
    }
    for (int i = 0; i < ih; ++i) {
        const int y = backwards ? ih - 1 - i : i;
        const int before = backwards ? y + 1 : y - 1;
        uint16_t* out = rowOf(y);
        // An enlarged image shows the same page row several times, and copying the finished one is
        // cheaper than looking it up again. The test for i guards the first turn, when there is no
        // earlier row.
        if (i > 0 && rows[y] == rows[before]) {
            std::memcpy(out, rowOf(before), static_cast<std::size_t>(iw) * sizeof(uint16_t));
            continue;
        }
        // Rows not scanned yet show the background. This comes before the scaling call, so they do
        // not hold up the drawing and are scaled at the end.
        if (lines != 0 && direction == 0 && rows[y] >= lines) {
            std::fill_n(out, iw, background);
            continue;
        }
        if (pRows != nullptr)
            pRows->Through(rows[y]);
        // This row has been scaled by the call just above, or the whole page was scaled before the
        // loop.
        const int16_t* source = shortData + static_cast<std::size_t>(rows[y]) * width;
        if (contiguous && !direct) {
            LookUpRun(lut, blocks, source + columns[0], out, static_cast<std::size_t>(iw));
        } else if (direct) {
            for (int x = 0; x < iw; ++x)
                out[x] = static_cast<uint16_t>(source[columns[x]]);
        } else {
            for (int x = 0; x < iw; ++x)
                out[x] = lut[source[columns[x]]];
        }
        // Here the scan runs along the other axis, so the unscanned part is a set of columns,
        // which is painted over after the look-up.
        if (lines != 0 && direction != 0) {
            for (int x = 0; x < iw; ++x) {
                if (columns[x] >= lines)
                    out[x] = background;
            }
        }
    }
    // Where the mask is 0 the colour index is halved, 40 becoming 20. This has to come before skew
    // and rotation, while each pixel still matches an entry of the two maps.
    if (contrast.ColorMode == kColorModeMasked && HasMask(page)) {
        const uint8_t* mask = page.m_pMask.data();
        for (int y = 0; y < ih; ++y) {
            uint16_t* out = rowOf(y);
            const uint8_t* maskRow = mask + static_cast<std::size_t>(rows[y]) * width;
            for (int x = 0; x < iw; ++x) {
                if (maskRow[columns[x]] == 0)
                    out[x] = static_cast<uint16_t>(out[x] >> 1);
            }
        }
    }

    int w = iw;
    int h = ih;
    // Skew comes before rotation, the order in which the sizes were checked above. Each step
    // returns a new buffer and updates w and h for the next.
    if (skew)
        pixels = SkewPixmap(pixels.get(), pMap->nBackground, xyScale / yScale, w, h);
    if (pMap->fAngle != 0.0f)
        pixels = RotatePixmap(pixels.get(), pMap->nBackground, pMap->fAngle, w, h);
    pMap->rcImage.width = w;
    pMap->rcImage.height = h;
    pMap->pPixels = std::move(pixels);
    // Only rows in the padded layout are remembered as made here; ConvertPixels and the record's
    // destructor recognise them by this address and reuse or keep them.
    if (bottomUp) {
        pMap->pPixelsMade = pMap->pPixels.get();
        pMap->nPixelsMade = pixelCount;
    }
    return bottomUp ? EDrawn::BottomUpRows : EDrawn::Rows;
}

std::unique_ptr<uint16_t[]> CImageDisplayProcessor::MakeImageData(const uint16_t* pPixels, const tagRECT_SIZE& rect)
{
    if (pPixels == nullptr)
        return nullptr;
    const int w = std::max(rect.width, 0);
    const int h = std::max(rect.height, 0);
    // An image 5 wide gets rows of 8 entries, the last three being 0. The source is top-down and
    // unpadded, and its rows are written in reverse order.
    const int stride = (w + 3) & ~3;
    auto rows = std::make_unique_for_overwrite<uint16_t[]>(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        uint16_t* row = rows.get() + static_cast<std::size_t>(h - 1 - y) * stride;
        std::memcpy(row, pPixels + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * sizeof(uint16_t));
        std::fill(row + w, row + stride, uint16_t{0});   // the padding
    }
    return rows;
}

std::unique_ptr<SPixMap> CImageDisplayProcessor::ConvertPage2BMP(CKyvPage* pPage, SIZE size, const tagSContrast* pContrast,
                                                                 int nColors, int nSecondColors)
{
    return ConvertPage2BMP(pPage, size, pContrast, nColors, nSecondColors, nullptr);
}

std::unique_ptr<SPixMap> CImageDisplayProcessor::ConvertPage2BMP(CKyvPage* pPage, SIZE size, const tagSContrast* pContrast,
                                                                 int nColors, int nSecondColors,
                                                                 std::unique_ptr<SPixMap> previous)
{
    if (pPage == nullptr || !pPage->IsImage())
        return nullptr;
    std::unique_ptr<SPixMap> map = CreatePixmap(pPage, pContrast);
    if (map == nullptr)
        return nullptr;
    // Only the buffers move: the drawing rewrites every value of them and uses them only when
    // their counts are the ones it needs; the previous map's range and histogram stay behind.
    if (previous != nullptr) {
        if (previous->pShortData != nullptr) {
            map->pShortData = std::move(previous->pShortData);
            map->nShortCount = previous->nShortCount;
        }
        // Pixels that the caller replaced in the old record are left there, because their size is
        // not known.
        if (previous->pPixels != nullptr && previous->pPixels.get() == previous->pPixelsMade) {
            map->pPixels = std::move(previous->pPixels);
            map->pPixelsMade = map->pPixels.get();
            map->nPixelsMade = previous->nPixelsMade;
        }
        // The old record is released before the drawing, so that its remaining buffers can be
        // handed out again for this one.
        previous.reset();
    }
    try {
        SizePixmap(map.get(), size.cx, size.cy);
        // Drawn straight into the bottom-up rows where it can, as a redraw is.
        const EDrawn drawn = Draw(map.get(), nColors, nSecondColors, true);
        if (map->pPixels == nullptr)
            return nullptr;
        if (drawn != EDrawn::BottomUpRows)
            map->pPixels = MakeImageData(map->pPixels.get(), map->rcImage);
    } catch (const std::bad_alloc&) {
        RefuseDrawing(L"out of memory");
        return nullptr;
    }
    return map;
}

void CImageDisplayProcessor::PixmapDelete(std::unique_ptr<SPixMap> pMap)
{
    if (pMap == nullptr)
        return;
    // pPixels may have been taken by the caller already; the large buffers the record still
    // holds are kept for the next drawing.
    pMap.reset();
}

std::unique_ptr<int16_t[]> CImageDisplayProcessor::ScaleLongToShort(const int32_t* pData, int32_t& max, int32_t& min, int n)
{
    std::unique_ptr<int16_t[]> out;
    if (pData != nullptr) {
        out = std::make_unique_for_overwrite<int16_t[]>(static_cast<std::size_t>(std::max(n, 0)));
        ScaleLongToShort(pData, out.get(), max, min, n);
    }
    // On return the two bounds describe the result and no longer the source, even when there was
    // no data. Callers that still need the source range must save it.
    max = 32767;
    min = -32768;
    return out;
}

void CImageDisplayProcessor::ScaleLongToShort(const int32_t* pData, int16_t* pOut, int32_t& max, int32_t& min, int n)
{
    if (pData != nullptr && pOut != nullptr && n > 0)
        ScaleRun(pData, pOut, static_cast<std::size_t>(n), max, min, ScaleFactor(max, min));
    max = 32767;
    min = -32768;
}

void CImageDisplayProcessor::ScaleLongToShort(const int32_t* pData, const tagRECT_SIZE& rcArray,
                                              const tagRECT_SIZE& rcRange, int16_t* pOut, int32_t& max, int32_t& min)
{
    if (pData != nullptr && pOut != nullptr && rcRange.width > 0) {
        // The factor is computed once, and the bounds are replaced only after the last row, as
        // every run still needs the source range.
        const double factor = ScaleFactor(max, min);
        for (int y = rcRange.y; y < rcRange.y + rcRange.height; ++y) {
            // The output has the layout of the whole array, not of the rectangle, and entries
            // outside the rectangle stay untouched.
            const std::size_t at = static_cast<std::size_t>(y) * rcArray.width + rcRange.x;
            ScaleRun(pData + at, pOut + at, static_cast<std::size_t>(rcRange.width), max, min, factor);
        }
    }
    max = 32767;
    min = -32768;
}

void CImageDisplayProcessor::ScaleLongTo16BitRange(int32_t* pData, int32_t& max, int32_t& min, int n)
{
    if (pData != nullptr) {
        const double factor = ScaleFactor(max, min);
        // Works in place: the values stay 32 bits wide but then lie between -32768 and 32767.
        for (int i = 0; i < n; ++i)
            pData[i] = ScaleOne(pData[i], max, min, factor);
    }
    max = 32767;
    min = -32768;
}

std::unique_ptr<int16_t[]> CImageDisplayProcessor::ConvertLongToShort(const int32_t* pData, int32_t& max, int32_t& min,
                                                                      int n)
{
    if (pData == nullptr)
        return nullptr;
    auto out = std::make_unique_for_overwrite<int16_t[]>(static_cast<std::size_t>(std::max(n, 0)));
    ConvertLongToShort(pData, out.get(), max, min, n);
    return out;
}

void CImageDisplayProcessor::ConvertLongToShort(const int32_t* pData, int16_t* pOut, int32_t& max, int32_t& min, int n)
{
    if (pData == nullptr || pOut == nullptr || n < 1)
        return;
    // Clips instead of scaling. With bounds 0 and 100 the values -5, 40, 300 become 0, 40, 100.
    // Bounds wider than 16 bits are narrowed first.
    const int32_t hi = std::min(max, 32767);
    const int32_t lo = std::max(min, -32768);
    // The inner min keeps the lower limit from exceeding the upper one, which clamp requires. It
    // matters for a range entirely above 32767.
    int32_t newMax = std::clamp(pData[0], std::min(lo, hi), hi);
    int32_t newMin = newMax;
    for (int i = 0; i < n; ++i) {
        const int32_t v = std::max(std::min(pData[i], hi), lo);
        pOut[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        newMax = std::max(newMax, v);
        newMin = std::min(newMin, v);
    }
    // Returns the range actually present after clipping, which can be narrower than the one passed
    // in: 10 and 40 within 0 to 100 give back 40 and 10.
    max = newMax;
    min = newMin;
}

void CImageDisplayProcessor::LongMaxMin(const int32_t* pData, const tagRECT_SIZE& rcArray, const tagRECT_SIZE& rcRange,
                                        int32_t& max, int32_t& min)
{
    // An empty range leaves both bounds as the caller set them, so they need a sensible value
    // beforehand; Draw sets them to 0. rcRange is not clipped here and must lie within rcArray.
    if (pData == nullptr || rcRange.width < 1 || rcRange.height < 1)
        return;
    int32_t hi = pData[static_cast<std::size_t>(rcRange.y) * rcArray.width + rcRange.x];
    int32_t lo = hi;
    for (int y = rcRange.y; y < rcRange.y + rcRange.height; ++y)
        qmv::WidenValueRange({pData + static_cast<std::size_t>(y) * rcArray.width + rcRange.x,
                              static_cast<std::size_t>(rcRange.width)},
                             lo, hi);
    max = hi;
    min = lo;
}

void CImageDisplayProcessor::ShortMaxMin(const int16_t* pData, const tagRECT_SIZE& rcArray, const tagRECT_SIZE& rcRange,
                                         int32_t& max, int32_t& min)
{
    if (pData == nullptr || rcRange.width < 1 || rcRange.height < 1)
        return;
    // The search starts from a value inside the range, so a range of only negative values does not
    // end up with a maximum of 0.
    int32_t hi = pData[static_cast<std::size_t>(rcRange.y) * rcArray.width + rcRange.x];
    int32_t lo = hi;
    for (int y = rcRange.y; y < rcRange.y + rcRange.height; ++y) {
        const int16_t* row = pData + static_cast<std::size_t>(y) * rcArray.width + rcRange.x;
        for (int x = 0; x < rcRange.width; ++x) {
            hi = std::max<int32_t>(hi, row[x]);
            lo = std::min<int32_t>(lo, row[x]);
        }
    }
    max = hi;
    min = lo;
}

void CImageDisplayProcessor::FillColorTable(RGBQUAD* pTable, int count, BYTE red, BYTE green, BYTE blue)
{
    if (pTable == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        pTable[i] = {blue, green, red, 0};
}

std::unique_ptr<int32_t[]> CImageDisplayProcessor::ReduceArray(CKyvPage* pPage, int left, int top, int right, int bottom,
                                                               int binX, int binY, BOOL bMirror, BOOL bFlip)
{
    // Averages blocks of binX x binY values into one value each. The caller gets the bare array
    // without its size and has to work out the number of cells in the same way, including the
    // fallback to one cell.
    if (binX < 1 || binY < 1 || pPage == nullptr || !pPage->IsImage())
        return nullptr;
    const int32_t* data = WholePageData(*pPage);
    const tagRECT_SIZE page = PageRect(*pPage);
    if (data == nullptr || page.width < 1 || page.height < 1)
        return nullptr;
    // left and top stop one short of the size while right and bottom may equal it, as those are
    // exclusive. Even a rectangle wholly outside the page thus starts at an existing value.
    left = std::clamp(left, 0, page.width - 1);
    top = std::clamp(top, 0, page.height - 1);
    right = std::clamp(right, 0, page.width);
    bottom = std::clamp(bottom, 0, page.height);
    // Whole cells only: columns 0 to 10 with binX 3 give three cells, and column 9 is left out.
    int cellsX = (right - left) / binX;
    int cellsY = (bottom - top) / binY;
    // A span narrower than one cell, or a reversed one, gives a single cell one value wide.
    // Keeping binX would read past the right edge of the span.
    if (cellsX < 1) {
        cellsX = 1;
        binX = 1;
    }
    if (cellsY < 1) {
        cellsY = 1;
        binY = 1;
    }
    auto out = std::make_unique<int32_t[]>(static_cast<std::size_t>(cellsX) * static_cast<std::size_t>(cellsY));
    const int64_t area = static_cast<int64_t>(binX) * binY;
    for (int cy = 0; cy < cellsY; ++cy) {
        const int outRow = bFlip != 0 ? cellsY - 1 - cy : cy;
        for (int cx = 0; cx < cellsX; ++cx) {
            // The sum has 64 bits because a few large 32-bit values would already overflow an
            // int32_t.
            int64_t sum = 0;
            for (int y = 0; y < binY; ++y) {
                const int32_t* row = data + static_cast<std::size_t>(top + cy * binY + y) * page.width + left + cx * binX;
                for (int x = 0; x < binX; ++x)
                    sum += row[x];
            }
            const int outColumn = bMirror != 0 ? cellsX - 1 - cx : cx;
            // Mirror and flip change only where a cell is stored, not which values it averages.
            // The division drops the fraction towards zero, so a sum of -7 over 4 values gives -1.
            out[static_cast<std::size_t>(outRow) * cellsX + outColumn] = static_cast<int32_t>(sum / area);
        }
    }
    return out;
}

}   // namespace fotrix
