// The controller's spectroscopy stream as the spectroscopy page converter receives it: the
// input's first bytes pick the settings (ramp or time series, points and repeats, zero included,
// one or both directions), the rest is a run of blocks, each a byte of status words, a byte of
// data samples and then the words and samples, so a status block may be shorter or longer than
// its data block. Whatever arrives, no block is read past its end, no value lands outside the
// page and the curve position stays inside the page's curves.

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr int32_t kSpecStreamMarker = 24;

struct SSpecStreamReader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n > 0 ? (--n, *p++) : 0; }
    uint32_t Word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
};

SSignalPtr SpecStreamBlock(const std::vector<int32_t>& values, uint64_t ullStamp)
{
    return std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                        values.empty() ? nullptr : values.data(), 1.0f, L"V", L"");
}

SSignalPtr SpecStreamSettings(SSpecStreamReader& in)
{
    const uint8_t nFlags = in.Byte();
    auto pSignal = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    auto fill = [&](SSpecSettings& settings) {
        settings.m_nPointsPerCurve = in.Byte() % 33;   // 0 included
        settings.m_nRepeatCount = in.Byte() % 5;
        settings.m_nDirectionMode = (nFlags & 1) != 0 ? 1 : 0;
        settings.m_fTimePerPoint = 1e-3f;
    };
    if ((nFlags & 2) != 0) {
        STimeSpecSettings time;
        fill(time);
        time.m_fDuration = 0.5f;
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(time));
    } else {
        SRampSpecSettings ramp;
        fill(ramp);
        ramp.m_fStartValue = (nFlags & 4) != 0 ? 1.0f : -1.0f;
        ramp.m_fEndValue = -ramp.m_fStartValue;
        ramp.m_fStep = 0.1f;
        ramp.m_strUnit = L"V";
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(ramp));
    }
    return pSignal;
}

void SpecStreamCheck(const CConvertToSpecPage& conv)
{
    const CLineDataPage* pPage = conv.GetCurrentPage();
    if (pPage == nullptr)
        return;
    const tagSPage& header = pPage->m_sPage;
    fuzz::Require(header.rcPage.width >= 1 && header.rcPage.height >= 1, "an open page has curves");
    fuzz::Require(pPage->GetPageDataHeld() == static_cast<size_t>(header.rcPage.width) * header.rcPage.height,
                  "the page holds all its curves");
    fuzz::Require(conv.GetFilledPoints() >= 0 && conv.GetFilledPoints() < header.rcPage.width,
                  "the point position stays inside a curve");
    fuzz::Require(conv.GetCurveIndex() >= 0, "the curve index is not negative");
    fuzz::Require(pPage->m_pThumbnail.empty() || pPage->m_pThumbnail.size() == static_cast<size_t>(header.rcPage.width),
                  "the thumbnail has a point per curve point");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SSpecStreamReader in{pData, nSize};
    auto pSettingsInfo = DescriptorBuilder(8963).OutPin(358).Build();
    CVirtualHWItem settingsItem(1, pSettingsInfo.get());
    settingsItem.Create(-1, nullptr);
    settingsItem.AssignMarker(kSpecStreamMarker);
    auto pInfo = DescriptorBuilder(8969).InPin(441).InPin(443).InPin(445).InPin(779).OutPin(360).Build();
    CConvertToSpecPage conv(2, pInfo.get());
    conv.Create(-1, nullptr);
    CKzoPin* pSettingsPin = conv.GetInputPinFromType(441);
    CKzoItem::ConnectItem(&settingsItem, settingsItem.GetOutputPinFromType(358), &conv, pSettingsPin);

    conv.RuntimeInit();
    pSettingsPin->SetData(SpecStreamSettings(in));
    conv.Execute(pSettingsPin, 0, nullptr);
    conv.OnProcedureStart();

    CKzoPin* pDataPin = conv.GetInputPinFromType(443);
    CKzoPin* pStatusPin = conv.GetInputPinFromType(445);
    // Most words mark own spectroscopy samples, so the stream reaches points, curves and ends.
    const uint32_t nOwn = KZO_SPEC_STATUS_SPECTRUM | (1u << kSpecStreamMarker);
    for (int nBlock = 0; nBlock < 64 && in.n > 0; ++nBlock) {
        const size_t nWords = in.Byte();
        const size_t nSamples = in.Byte();
        std::vector<int32_t> status(nWords);
        std::vector<int32_t> data(nSamples);
        for (int32_t& w : status) {
            const uint8_t nKind = in.Byte();
            uint32_t nWord = nOwn;
            if ((nKind & 0x80) != 0) {
                nWord = in.Word();
            } else {
                nWord |= (nKind & 1) != 0 ? KZO_SPEC_STATUS_FORWARD : 0;
                nWord |= (nKind & 2) != 0 ? KZO_SPEC_STATUS_BACKWARD : 0;
                nWord |= (nKind & 4) != 0 ? KZO_SPEC_STATUS_INVERT : 0;
                nWord |= (nKind & 0x18) == 0x18 ? KZO_SPEC_STATUS_END : 0;
                nWord |= (nKind & 0x60) == 0x60 ? KZO_SPEC_STATUS_SKIP : 0;
            }
            w = static_cast<int32_t>(nWord);
        }
        for (int32_t& v : data)
            v = static_cast<int32_t>(in.Word());
        pStatusPin->SetData(SpecStreamBlock(status, 1000u * static_cast<uint64_t>(nBlock)));
        pDataPin->SetData(SpecStreamBlock(data, 1000u * static_cast<uint64_t>(nBlock)));
        conv.Execute(pDataPin, 0, nullptr);
        SpecStreamCheck(conv);
    }
    conv.OnProcedureStop();
    conv.Execute(pDataPin, 0, nullptr);   // the first data after the stop completes the page
    fuzz::Require(conv.GetCurrentPage() == nullptr, "the stop completes the page");
    conv.RuntimeFinalize();
    return 0;
}
