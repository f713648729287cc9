// Fourier filter settings as a window or a session hands them over: the input is the settings
// record's bytes (what is missing stays at the defaults), preceded by one byte choosing the page
// size. The filter, its page and every stage of the interactive pipeline are made from them.

#include <algorithm>
#include <cstring>
#include <memory>

#include "fotrix/Analyze.h"
#include "fotrix/FFTData.h"
#include "fotrix/ImageProcess.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/ImagePage.h"

namespace {

std::unique_ptr<CImageDataPage> FourierFuzzPage(int W, int H, float scale)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, W, H});
    page->SetXScale(scale);
    page->SetYScale(scale);
    page->SetZScale(1.0f);
    const std::size_t count = static_cast<std::size_t>(W) * H;
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    auto values = std::make_unique<int32_t[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>((i * 2654435761u) % 4001) - 2000;
    page->SetPageData(std::move(values), count);
    return page;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Sizes 1 to 64 in each direction, powers of two or not, and a scale from the same byte.
    const int W = 1 + (data[0] & 0x3F);
    const int H = 1 + ((data[0] >> 2) & 0x3F);
    const float scale = (data[0] & 0x80) != 0 ? 1e-9f : 0.0f;
    fotrix::tagFFT_DATA settings = fotrix::DefaultFFTData(0);
    std::memcpy(&settings, data + 1, std::min(size - 1, sizeof(settings)));

    auto page = FourierFuzzPage(W, H, scale);
    if (fotrix::FloatBlock filter = fotrix::CProcess::MakeFilter(page.get(), settings)) {
        const std::unique_ptr<CKyvPage> shown = fotrix::CProcess::MakeFilterPage(page.get(), filter.get());
        fuzz::Require(shown != nullptr, "a made filter can be shown");
    }

    const fotrix::tagFFT_DATA saved = fotrix::g_sAnalyzeFFTData;
    fotrix::g_sAnalyzeFFTData = settings;
    std::unique_ptr<fotrix::COrqInteractiveFFT> state;
    for (int mode : {1, 0, 2}) {
        fotrix::CAnalyze::CursorModeCalculateFFT(state, page.get(), mode);
        if (state) {
            fotrix::tagFFT_DATA s = state->GetFFTDataStruct(1);
            s.LeftMap = 4;
            s.RightMap = mode == 0 ? 2 : 5;
            state->SetFFTDataStruct(s);
        }
    }
    fotrix::CAnalyze::CursorModeCalculateFFT(state, page.get(), -1);
    fotrix::g_sAnalyzeFFTData = saved;
    return 0;
}
