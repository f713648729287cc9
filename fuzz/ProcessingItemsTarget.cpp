// Acquired data as the processing items receive it from the controller's channels: the first
// byte picks the item, the next bytes its settings (any values, zero and negative radii, rates and
// steps among them) and the rest the samples or pixels. The image drift correction tracks three
// pages, the spectrum analyser and the graph processing take a block of any sample type, and the
// oscilloscope down-samples a block at any step. None reads outside what it was given, and what
// they send stays within what the settings allow.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/GraphProcessItem.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeYod.h"
#include "qmvfileformat/ImagePage.h"

namespace {

// Takes over the payload and hands it on inside a signal that has a sample count of zero and no
// sample pointer, so a receiver finds its content through GetCustomData alone.
SSignalPtr ProcessingCustomSignal(std::unique_ptr<CSignalCustomData> pCustom)
{
    auto p = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 0.0f, L"", L"");
    p->m_Data.SetCustomData(std::move(pCustom));
    return p;
}

// The signal goes onto the pin before Execute, because Execute gets a null record here and the
// item can find the data only through the pin it is called with. The signal is taken by value, so
// a caller that passes its own pointer keeps its share and may send it again.
void ProcessingSend(CKzoItem& item, EKzoPinType eType, SSignalPtr pSignal, int nCode)
{
    CKzoPin* pPin = item.GetInputPinFromType(eType);
    pPin->SetData(std::move(pSignal));
    item.Execute(pPin, nCode, nullptr);
}

// Sends the scan area and the track first, then three pages of one size, and after each page
// checks the shift if the item put out a new one.
void FuzzImageDrift(fuzz::CInputReader& in)
{
    auto info = DescriptorBuilder(8929)
                    .Param(100, L"Follow", KYV_BOOL, 1, KYVVARIANT((in.Byte() & 1) != 0))
                    .InPin(403)
                    .InPin(405)
                    .InPin(407)
                    .OutPin(334)
                    .Build();
    CImageDriftCorrection item(1, info.get());
    item.Create(-1, nullptr);
    item.RuntimeInit();
    tagSTrack track;
    track.m_nRefRadius = in.Signed();
    track.m_nSearchRadius = in.Signed();
    track.m_nRefCenterX = in.Signed();
    track.m_nRefCenterY = in.Signed();
    // The remainder plus one gives 1 to 48, never an empty page: a byte of 255 leaves 15 and makes
    // the width 16.
    const int32_t nWidth = 1 + in.Byte() % 48;
    const int32_t nHeight = 1 + in.Byte() % 48;
    ProcessingSend(item, 403, ProcessingCustomSignal(std::make_unique<CSignalScanAreaSettings>(tagSScanAreaSettings{})), 0);
    ProcessingSend(item, 405, ProcessingCustomSignal(std::make_unique<CSignalTrack>(track)), 0);
    for (int nPage = 0; nPage < 3; ++nPage) {
        auto* pPage = new CImageDataPage();
        pPage->SetPageRect(tagRECT_SIZE{0, 0, nWidth, nHeight});
        pPage->SetXScale(in.Signed() * 0.25f);
        pPage->SetYScale(in.Signed() * 0.25f);
        pPage->SetAngle(in.Signed() * 0.5f);
        // Sometimes fewer values than the rectangle asks for.
        const size_t nCount = size_t(nWidth) * nHeight - (in.Byte() % 4 == 0 ? 1 : 0);
        // A 1 by 1 page that loses its one value has a count of 0. The buffer still gets one
        // zeroed element, while SetPageData is told 0.
        auto pValues = std::make_unique<int32_t[]>(std::max<size_t>(nCount, 1));
        for (size_t i = 0; i < nCount; ++i)
            pValues[i] = in.Value<int32_t>();
        pPage->SetPageData(std::move(pValues), nCount);
        const SSignalPtr pSignal = ProcessingCustomSignal(std::make_unique<CSignalKyvPage>(pPage));
        CKzoPin* pOut = item.GetOutputPinFromType(334);
        // Holding the old output keeps it alive during the call, so a new signal cannot get the
        // same address and the pointer comparison below reliably tells new from old.
        const SSignalPtr pBefore = pOut->GetData();
        ProcessingSend(item, 407, pSignal, 1012);
        const SSignalPtr pAfter = pOut->GetData();
        if (pAfter != nullptr && pAfter != pBefore) {
            const auto* pOffset = static_cast<const CSignalDriftOffset*>(pAfter->m_Data.GetCustomData());
            fuzz::Require(pOffset != nullptr, "a drift signal carries its offset");
            // With a search radius of 20 and a reference radius of 8 the shift may reach 12 either
            // way. With 5 and 8 the limit is -3, which no absolute value meets, so the item must
            // then send no new drift signal at all.
            const float fLimit = static_cast<float>(track.m_nSearchRadius - track.m_nRefRadius);
            fuzz::Require(std::fabs(pOffset->GetDriftOffset().m_fX) <= fLimit &&
                              std::fabs(pOffset->GetDriftOffset().m_fY) <= fLimit,
                          "the shift stays within the search margin");
        }
    }
}

// Takes the rest of the input as samples, so callers read their settings from the reader first.
SSignalPtr ProcessingSampleSignal(fuzz::CInputReader& in)
{
    static constexpr ESignalDataType kTypes[] = {SIGNAL_DATA_UINT8, SIGNAL_DATA_INT16, SIGNAL_DATA_WCHAR,
                                                 SIGNAL_DATA_FLOAT, SIGNAL_DATA_INT32, SIGNAL_DATA_CUSTOM};
    const ESignalDataType eType = kTypes[in.Byte() % std::size(kTypes)];
    const float fRate = in.Value<float>();
    const std::span<const uint8_t> rest = in.Rest();
    const uint32_t nBytes = SignalBytesPerSample(eType);
    // Division drops an incomplete last sample: 10 bytes at 4 bytes each give 2. A type with no
    // sample width claims 3 samples, however many bytes remain, which also avoids dividing by
    // zero.
    const uint32_t nCount = nBytes != 0 ? static_cast<uint32_t>(rest.size() / nBytes) : 3;
    auto p = std::make_shared<tagSSignal>(1, nCount, eType, rest.data(), 1.0f, L"V", L"Fuzz");
    p->m_fSampleRate = fRate;
    return p;
}

void FuzzSpectrum(fuzz::CInputReader& in)
{
    // The interface is one instance for the whole process, and many inputs run in one process, so
    // it is destroyed before and after to keep state from passing between them.
    KzoInterface::Destroy();
    FakeYod yod;
    yod.SetHWRunning(true);
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        auto info = DescriptorBuilder(8761)
                        .Param(101, L"Size", KYV_I4, 1, int32_t{0})
                        .Param(103, L"Averages", KYV_I4, 1, int32_t{0})
                        .Param(104, L"Depth", KYV_I4, 1, int32_t{0})
                        .Param(105, L"Displacement", KYV_I4, 1, int32_t{0})
                        .Param(106, L"Auto", KYV_BOOL, 1, false)
                        .Param(107, L"Mode", KYV_I4, 1, int32_t{0})
                        .InPin(295)
                        .OutPin(240)
                        .OutPin(302)
                        .Build();
        CSpectrumAnalyzerItem item(1, info.get());
        item.Create(-1, nullptr);
        SSenderInfo sender{1, -1};
        // Exponents 0 and 1 keep the blocks small; a negative one takes the clamp.
        item.SetIntPropertyValue(101, in.Signed() % 2, &sender);
        item.SetIntPropertyValue(103, in.Signed(), &sender);
        item.SetIntPropertyValue(104, in.Signed(), &sender);
        item.SetIntPropertyValue(105, in.Byte() & 1, &sender);
        item.SetBoolPropertyValue(106, (in.Byte() & 1) != 0, &sender);
        item.SetIntPropertyValue(107, in.Byte() % 3, &sender);
        item.RuntimeInit();
        const SSignalPtr pSignal = ProcessingSampleSignal(in);
        // The same block arrives three times, so that anything the item keeps from one call meets
        // the next. Here the signal is the record given to Execute and is not set on the pin.
        for (int n = 0; n < 3; ++n)
            item.Execute(item.GetInputPinFromType(295), 0, pSignal.get());
        // No output is accepted. If there is one, its length must match the settings the item
        // holds now, not the raw values set above.
        if (const SSignalPtr pOut = item.GetOutputPinFromType(240)->GetData())
            fuzz::Require(pOut->m_Data.m_nCount == static_cast<uint32_t>(item.GetCurrentSettings().m_nOutputValues),
                          "a spectrum holds M values");
    }
    // The item is already gone with the inner block, and yod lives until the function returns, so
    // the interface goes before the object registered with it.
    KzoInterface::Destroy();
}

void FuzzGraphProcess(fuzz::CInputReader& in)
{
    // Chained calls run in order, so the input supplies Window, DataMode, DCMode, DCLevel and
    // Block in that sequence; moving a line changes what existing inputs mean.
    auto info = DescriptorBuilder(8737)
                    .Param(100, L"Window", KYV_I4, 1, int32_t{in.Signed()})
                    .Param(101, L"DataMode", KYV_I4, 1, int32_t{in.Signed()})
                    .Param(102, L"DCMode", KYV_I4, 1, int32_t{in.Signed()})
                    .Param(103, L"DCLevel", KYV_I4, 1, int32_t{in.Signed()})
                    .Param(104, L"Block", KYV_R8, 1, double{in.Value<float>()})
                    .InPin(285)
                    .OutPin(238)
                    .Build();
    CGraphProcessItem item(1, info.get());
    item.Create(-1, nullptr);
    item.RuntimeInit();
    const SSignalPtr pSignal = ProcessingSampleSignal(in);
    // Nothing is compared afterwards, so only a crash or a sanitizer report fails this item. The
    // second send meets whatever state the first one left.
    ProcessingSend(item, 285, pSignal, 0);
    ProcessingSend(item, 285, pSignal, 0);
}

void FuzzOscilloscope(fuzz::CInputReader& in)
{
    COscilloscopeItem item;
    const int a = in.Signed();
    const int b = in.Signed();
    const std::span<const uint8_t> rest = in.Rest();
    std::vector<int32_t> samples(rest.size() / 4);
    // An empty vector may return a null pointer, which memcpy does not allow even for zero bytes.
    if (!samples.empty())
        std::memcpy(samples.data(), rest.data(), samples.size() * 4);
    // Positions advance by a / b summed in single precision, so a call may start up to a sample
    // plus the rounding of its sums before the block: that many more values than the step gives.
    const double n = static_cast<double>(samples.size());
    // Only the bound replaces a zero b with 1; the call below still gets the zero. For a = 3 and b
    // = 2 the step is 1.5, divided in single precision like the positions.
    const double step = static_cast<double>(static_cast<float>(a) / static_cast<float>(b != 0 ? b : 1));
    const double rounding = step > 0.0 ? (n / step + 2.0) * std::max(n, 1.0) * 0x1p-23 : 0.0;
    // For 100 samples and a step of 2 the bound is just over 51.5, so 51 values pass and 52 fail.
    // A zero or negative step allows none.
    const double bound = step > 0.0 ? (n + 1.0 + rounding) / step + 1.0 : 0.0;
    // One item serves all three calls, so a position carried over from the previous block is
    // covered, and the bound must hold for each call.
    for (int call = 0; call < 3; ++call) {
        std::unique_ptr<int32_t[]> pOut;
        int nOut = 0;
        if (item.GetDownSampledData(samples.data(), static_cast<int>(samples.size()), pOut, nOut, a, b)) {
            fuzz::Require(nOut >= 0, "no negative count");
            fuzz::Require(static_cast<double>(nOut) <= bound, "no more than the step allows");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInputReader in(std::span<const uint8_t>(data, size));
    switch (in.Byte() % 4) {
    case 0:
        FuzzImageDrift(in);
        break;
    case 1:
        FuzzSpectrum(in);
        break;
    case 2:
        FuzzGraphProcess(in);
        break;
    default:
        FuzzOscilloscope(in);
        break;
    }
    return 0;
}
