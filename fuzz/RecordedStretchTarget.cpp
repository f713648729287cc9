// A stretch of a recorded channel that the history viewer asks pages of: the offsets come from
// the recorded history. Whatever they are, a page is made only of samples the signal holds.

#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/Signal.h"
#include "qmvfileformat/SpectraPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Two 64-bit offsets, then the samples.
    if (size < 16)
        return 0;
    uint64_t ullFirst = 0;
    uint64_t ullEnd = 0;
    std::memcpy(&ullFirst, data, 8);
    std::memcpy(&ullEnd, data + 8, 8);
    const std::size_t nCount = (size - 16) / 4;
    std::vector<int32_t> samples(nCount);
    if (nCount > 0)
        std::memcpy(samples.data(), data + 16, nCount * 4);
    auto pSignal = std::make_shared<tagSSignal>(0, static_cast<uint32_t>(nCount), SIGNAL_DATA_INT32,
                                                samples.empty() ? nullptr : samples.data(), 1.0f, L"V", L"Ch");
    std::list<SignalToPage> entries;
    entries.emplace_back(pSignal, ullFirst, ullEnd);
    std::list<CLineDataPage*> pages;
    const bool bAny = CConvertToOscPage::GetPageList(entries, pages);
    fuzz::Require(bAny == !pages.empty(), "result says whether a page was made");
    for (CLineDataPage* pPage : pages) {
        std::unique_ptr<CLineDataPage> pOwned(pPage);
        const uint32_t nPoints = pOwned->GetPageDataSize() / 4;
        fuzz::Require(nPoints <= nCount, "never more points than samples");
        const auto nFirst = static_cast<int32_t>(static_cast<uint32_t>(ullFirst));
        if (nPoints > 0)
            fuzz::Require(std::memcmp(pOwned->GetPageData(), samples.data() + nFirst, nPoints * 4) == 0,
                          "the samples of the stretch, unchanged");
    }
    return 0;
}
