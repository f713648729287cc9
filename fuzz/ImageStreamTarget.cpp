// The controller's scan stream as the image converters receive it: the input's first bytes pick
// the converter (image page or multi-pass, all outputs or one, or the simple image converter,
// which marks its samples with bit 31 and hands page pairs to the file saver) and its scan
// settings, the
// rest is a run of blocks, each a byte of status words, a byte of data samples and then the words
// and samples, so a status block may be shorter or longer than its data block. Whatever arrives,
// no converter reads past a block and every page keeps its lines inside its rows.

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr int32_t kStreamMarker = 24;

template <typename T>
std::unique_ptr<T> StreamConverter(EKzoItemType eType, std::vector<EKzoPinType> ins, std::vector<EKzoPinType> outs)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType e : ins)
        builder.InPin(e);
    for (EKzoPinType e : outs)
        builder.OutPin(e);
    auto pInfo = builder.Build();
    auto pConv = std::make_unique<T>(2, pInfo.get());
    pConv->Create(-1, nullptr);
    return pConv;
}

SSignalPtr StreamBlock(const std::vector<int32_t>& values)
{
    return std::make_shared<tagSSignal>(1000, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                        values.empty() ? nullptr : values.data(), 1.0f, L"V", L"");
}

void StreamCheckPage(const CImageDataPage* pPage, int32_t nPixelCount, const CConvertToImagePageBase& conv)
{
    if (pPage == nullptr)
        return;
    const int64_t nSize = int64_t{conv.GetPointsPerLine()} * conv.GetLines();
    fuzz::Require(nPixelCount >= 0 && nPixelCount <= nSize, "pixel count within the page");
    fuzz::Require(pPage->GetPageDataHeld() == static_cast<size_t>(nSize), "page holds its pixels");
}

template <typename T>
void StreamRun(fuzz::CInputReader& in, EKzoItemType eType, std::vector<EKzoPinType> ins, std::vector<EKzoPinType> outs)
{
    auto pWindowInfo = DescriptorBuilder(8831).OutPin(336).Build();
    CScanAreaWindowItem window(1, pWindowInfo.get());
    window.Create(-1, nullptr);
    window.AssignMarker(kStreamMarker);
    auto pConv = StreamConverter<T>(eType, ins, outs);
    CKzoItem::ConnectItem(&window, window.GetOutputPinFromType(336), pConv.get(), pConv->GetInputPinFromType(ins[0]));

    const uint8_t nFlags = in.Byte();
    tagDalvexImageSettings settings;
    settings.m_nPointsPerLine = 1 + in.Byte() % 64;
    settings.m_nLines = 1 + in.Byte() % 16;
    settings.m_nFastAxis = nFlags & 1;
    settings.m_nSingleDirection = (nFlags >> 1) & 1;
    settings.m_nAcquisitionMode = (nFlags >> 2) & 1;
    settings.m_nAveraging = (nFlags >> 3) & 1;
    settings.m_nAlternateFrames = (nFlags >> 4) & 1;
    pConv->RuntimeInit();
    auto pSettings = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSettings->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
    CKzoPin* pSettingsPin = pConv->GetInputPinFromType(ins[0]);
    pSettingsPin->SetData(pSettings);
    pConv->Execute(pSettingsPin, 0, nullptr);
    pConv->OnProcedureStart();

    CKzoPin* pData = pConv->GetInputPinFromType(ins[1]);
    CKzoPin* pStatus = pConv->GetInputPinFromType(ins[2]);
    // Most words mark own image samples, so the stream reaches lines and frames.
    const int32_t nOwn = KZO_STATUS_IMAGE | (1 << kStreamMarker);
    for (int nBlock = 0; nBlock < 64 && !in.AtEnd(); ++nBlock) {
        const size_t nWords = in.Byte();
        const size_t nSamples = in.Byte();
        std::vector<int32_t> status(nWords);
        std::vector<int32_t> data(nSamples);
        for (int32_t& w : status) {
            const uint8_t nKind = in.Byte();
            if ((nKind & 0x80) != 0) {
                w = in.Word();
                continue;
            }
            if constexpr (std::is_same_v<T, CConvertToImage>) {
                w = (nKind & 1) != 0 ? INT32_MIN : 0;
                continue;
            }
            w = nOwn;
            w |= (nKind & 1) != 0 ? KZO_STATUS_FORWARD_LINE : 0;
            w |= (nKind & 2) != 0 ? KZO_STATUS_REVERSE_LINE : 0;
            w |= (nKind & 4) != 0 ? KZO_STATUS_FORWARD_PIXEL : 0;
            w |= (nKind & 8) != 0 ? KZO_STATUS_REVERSE_PIXEL : 0;
            w |= (nKind & 0x30) == 0x30 ? KZO_STATUS_FRAME_END : 0;
            w |= (nKind & 0x70) == 0x40 ? KZO_STATUS_IGNORE : 0;
        }
        for (int32_t& v : data)
            v = static_cast<int32_t>(static_cast<int8_t>(in.Byte())) * 1000;
        pStatus->SetData(StreamBlock(status));
        pData->SetData(StreamBlock(data));
        pConv->Execute(pData, 0, nullptr);
        StreamCheckPage(pConv->GetForwardPage(), pConv->GetForwardPixelCount(), *pConv);
        StreamCheckPage(pConv->GetReversePage(), pConv->GetReversePixelCount(), *pConv);
    }
    pConv->OnProcedureStop();
    pConv->RuntimeFinalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::CInputReader in(pData, nSize);
    switch (in.Byte() % 4) {
    case 0:
        StreamRun<CConvertToImagePage>(in, 8779, {299, 301, 303}, {246, 248});
        break;
    case 1:
        StreamRun<CConvertToMultiImagePage>(in, 9817, {949, 951, 953}, {624, 626, 628, 630, 632, 634, 636, 638});
        break;
    case 2:
        // Without a reverse output the reverse page is made but published nowhere.
        StreamRun<CConvertToImagePage>(in, 8779, {299, 301, 303}, {246});
        break;
    default:
        StreamRun<CConvertToImage>(in, 8663, {19, 249, 251}, {186, 212});
        // The saver holds the pairs until a file name comes; none does here.
        CKyvFileSaver::Destroy();
        break;
    }
    return 0;
}
