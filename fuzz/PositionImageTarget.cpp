// The three synchronous channels of a scan along any path (X position, Y position, value) as the
// position-addressed image converter receives them, with image settings from the earlier
// acquisition program's peer: points per line and lines of any sign, zero and beyond what a page
// can hold among them. The input is a run of steps, each a byte that picks what arrives (a block
// on one of the three inputs, a block of float samples, new settings, procedure start or stop)
// and then what it carries; blocks have lengths of their own. Whatever arrives, no block is read
// past its end, every write stays inside the page and the run-time end completes the page.

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ConvertTo2DPage.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr EKzoPinType kPosImageInputs[] = {349, 351, 353};

// Mostly small sizes, so that pages stay cheap; the top bit of the flags asks for extremes.
int32_t PosImageExtent(fuzz::CInputReader& in)
{
    const uint8_t nByte = in.Byte();
    if ((nByte & 0xC0) == 0xC0)
        return (nByte & 1) != 0 ? INT_MAX : INT_MIN;
    return static_cast<int8_t>(nByte) / 2;
}

void PosImageSettings(CConvertTo2DPage& conv, fuzz::CInputReader& in)
{
    tagDalvexImageSettings settings;
    settings.m_nPointsPerLine = PosImageExtent(in);
    settings.m_nLines = PosImageExtent(in);
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
    CKzoPin* pPin = conv.GetInputPinFromType(347);
    pPin->SetData(pSignal);
    conv.Execute(pPin, 0, nullptr);
}

void PosImageBlock(CConvertTo2DPage& conv, fuzz::CInputReader& in, bool bFloat)
{
    CKzoPin* pPin = conv.GetInputPinFromType(kPosImageInputs[in.Byte() % 3]);
    std::vector<int32_t> words(in.Byte());
    for (int32_t& w : words)
        w = in.Word();
    const ESignalDataType eType = bFloat ? SIGNAL_DATA_FLOAT : SIGNAL_DATA_INT32;
    // A vector's storage is exactly its length, so the sanitizer sees any read past the block.
    pPin->SetData(std::make_shared<tagSSignal>(100, static_cast<uint32_t>(words.size()), eType,
                                               words.empty() ? nullptr : words.data(), 1.0f, L"V", L""));
    conv.Execute(pPin, 0, nullptr);
}

void PosImageCheck(const CConvertTo2DPage& conv)
{
    const CImageDataPage* pPage = conv.GetCurrentPage();
    if (pPage == nullptr)
        return;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    fuzz::Require(rc.width >= 1 && rc.height >= 1, "an open page has pixels");
    const int64_t nPixels = int64_t{rc.width} * rc.height;
    fuzz::Require(pPage->GetPageDataHeld() == static_cast<size_t>(nPixels), "the page holds its pixels");
    fuzz::Require(conv.GetLastPixel() >= -1 && conv.GetLastPixel() < nPixels, "the last pixel lies on the page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::CInputReader in(pData, nSize);
    auto pInfo = DescriptorBuilder(8837).InPin(347).InPin(349).InPin(351).InPin(353).OutPin(296).Build();
    CConvertTo2DPage conv(1, pInfo.get());
    conv.Create(-1, nullptr);
    conv.RuntimeInit();
    PosImageSettings(conv, in);
    conv.OnProcedureStart();
    for (int nStep = 0; nStep < 256 && !in.AtEnd(); ++nStep) {
        switch (in.Byte() % 8) {
        case 0:
            PosImageSettings(conv, in);
            break;
        case 1:
            conv.OnProcedureStart();
            break;
        case 2:
            conv.OnProcedureStop();
            break;
        case 3:
            PosImageBlock(conv, in, true);
            break;
        default:
            PosImageBlock(conv, in, false);
            break;
        }
        PosImageCheck(conv);
    }
    conv.OnProcedureStop();
    conv.RuntimeFinalize();
    fuzz::Require(conv.GetCurrentPage() == nullptr, "the run-time end completes the page");
    return 0;
}
