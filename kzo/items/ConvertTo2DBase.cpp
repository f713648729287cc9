/*
 * Builds image pages for a scan recorded line by line and sends them out as signals.
 * UpdatePageParams fills a page header with size, scales, offsets and period, and CreatePage makes
 * a page from such a header, taking the buffer size from it, so nPageDataSize must be set by then.
 * CreatePageSignal labels the page from the input signal and posts it inside a new signal.
 * OnLineComplete gets the page back through the posted signal to report progress.
 */
#include "kzo/items/ConvertTo2DBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "platform/Guid.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr int32_t kConv2DNavigationSpeedParam = 122;

}  // namespace

CConvertTo2DBase::~CConvertTo2DBase() = default;

int32_t CConvertTo2DBase::GetDataConversionFactor()
{
    return 1;
}

// The match is exact, so a unit such as "nm" falls through to the last line: 25 for a counter
// channel, otherwise 3, the same as for volts. CreatePageSignal casts the result to tagDataSource.
int32_t CConvertTo2DBase::GetSourceFromUnit(const std::wstring& strUnit, bool bCounterChannel)
{
    if (strUnit == L"m")
        return 1;
    if (strUnit == L"A")
        return 2;
    if (strUnit == L"V")
        return 3;
    if (strUnit == L"N")
        return 4;
    return bCounterChannel ? 25 : 3;
}

void CConvertTo2DBase::UpdatePageParams(bool bXFast, bool bFrameFlag, bool bForward, tagSPage& header)
{
    // The fast axis runs along a line: 256 points by 100 lines give a page 256 wide and 100 high
    // with X fast, 100 wide and 256 high with Y fast.
    if (bXFast) {
        header.nScan = bForward ? KZO_SCAN_X_FORWARD : KZO_SCAN_X_REVERSE;
        header.rcPage.width = m_nPointsPerLine;
        header.rcPage.height = m_nLines;
    } else {
        header.nScan = bForward ? KZO_SCAN_Y_FORWARD : KZO_SCAN_Y_REVERSE;
        header.rcPage.width = m_nLines;
        header.rcPage.height = m_nPointsPerLine;
    }

    // The image converter's settings already carry the geometry.
    CKzoPin* pSettingsPin = GetType() != kItemConvertToImage ? GetScanSettingsPin() : nullptr;
    auto* pWindow = pSettingsPin != nullptr ? dynamic_cast<CScanAreaWindowItem*>(pSettingsPin->GetConnectedItem())
                                            : nullptr;
    // Without a connected scan area window the header keeps the scale magnitudes, offsets, angle
    // and period it came with. The size tests keep the divisions below from dividing by zero.
    if (pWindow != nullptr && header.rcPage.width > 0 && header.rcPage.height > 0) {
        tagSScanAreaSettings area;
        pWindow->GetScanAreaSettings(true, area);
        const float fSize = area.m_fSize;
        const float fRatio = area.m_fAspectRatio;
        header.fXScale = fSize / static_cast<float>(header.rcPage.width);
        header.fYScale = fSize / static_cast<float>(header.rcPage.height);
        // The size is that of the longer side. Size 10 with ratio 2 on 100 x 50 pixels gives 0.1
        // for X and 0.2 / 2 = 0.1 for Y; a ratio below 1 shrinks X instead.
        if (fRatio > 1.0f)
            header.fYScale /= fRatio;
        else if (fRatio < 1.0f)
            header.fXScale *= fRatio;
        header.fXOffset = area.m_fXOffset;
        header.fYOffset = area.m_fYOffset;
        header.fAngle = area.m_fRotation;
        // A zero speed would put an infinite period into the pages and their files.
        const std::optional<double> speed = pWindow->GetPropertyValue<double>(kConv2DNavigationSpeedParam);
        if (speed && m_nPointsPerLine > 0 && *speed != 0.0)
            header.fPeriod = static_cast<float>(fSize / *speed / m_nPointsPerLine);
    }

    // The fast axis always gets a negative scale, and the slow axis gets one only when bFrameFlag
    // is set. Taking fabs first makes the sign independent of what a reused header held. bForward
    // affects nScan alone.
    if (bXFast) {
        header.fXScale = -std::fabs(header.fXScale);
        header.fYScale = bFrameFlag ? -std::fabs(header.fYScale) : std::fabs(header.fYScale);
    } else {
        header.fXScale = bFrameFlag ? -std::fabs(header.fXScale) : std::fabs(header.fXScale);
        header.fYScale = -std::fabs(header.fYScale);
    }
    // Four bytes per pixel, multiplied in 64 bits: 256 x 256 gives 262144, while 32768 x 32768
    // exceeds INT32_MAX and gives 0.
    const int64_t nBytes = int64_t{header.rcPage.width} * header.rcPage.height * 4;
    header.nPageDataSize = nBytes > 0 && nBytes <= INT32_MAX ? static_cast<int32_t>(nBytes) : 0;
    UpdateCurIHLValues(header);
}

CImageDataPage* CConvertTo2DBase::CreatePage(tagSPage& header)
{
    auto* pPage = new CImageDataPage();   // owned through its reference count
    // This method does not release the reference again; it goes out with the returned pointer.
    pPage->AddRef();
    // The caller's header is changed too, so it carries the new page's id, date and time
    // afterwards.
    header.PageId = platform::NewGuid();
    CILUtility::KyvGetCurDate(header.strDate);
    CILUtility::KyvGetCurTime(header.strTime);
    header.nLineType = 0;
    pPage->SetPage(&header);
    // The byte size becomes a count of 4-byte values: 262144 bytes ask for 65536.
    pPage->AllocPageData(static_cast<uint32_t>(header.nPageDataSize) / 4);
    SetupThumbnail(pPage);
    return pPage;
}

void CConvertTo2DBase::CreatePageSignal(CImageDataPage* pPage, CKzoPin* pDataPin, CKzoPin* pOutPin)
{
    if (pPage == nullptr || pDataPin == nullptr || pOutPin == nullptr)
        return;
    SSignalPtr pData = pDataPin->GetData();
    if (!pData)
        return;
    pPage->SetZScale(CalculateZScale(static_cast<float>(GetDataConversionFactor()) * pData->m_Data.m_fGain));
    pPage->SetZUnits(pData->m_Data.m_strUnit);
    const std::wstring strLabel = GetChannelLabel();
    pPage->SetLabel(strLabel);
    pPage->SetYLabel(strLabel);
    pPage->SetSource(static_cast<tagDataSource>(GetSourceFromUnit(pData->m_Data.m_strUnit, IsCounterChannel())));

    // The product is widened and clamped at 0, so a negative one cannot become a huge unsigned
    // count.
    const uint32_t nCount = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{m_nLines} * m_nPointsPerLine));
    // Time stamp, gain, unit and label come from the input signal; the page travels as custom data
    // in place of samples.
    auto pSignal = std::make_shared<tagSSignal>(pData->m_ullTimeStamp, nCount, SIGNAL_DATA_CUSTOM, nullptr,
                                                pData->m_Data.m_fGain, pData->m_Data.m_strUnit,
                                                pData->m_Data.m_strLabel);
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalKyvPage>(pPage));
    PostPageSignal(pOutPin, std::move(pSignal));
}

// CreatePage calls this hook once the page's buffer has been allocated; here it leaves the page
// alone.
void CConvertTo2DBase::SetupThumbnail(CImageDataPage*) {}

void CConvertTo2DBase::OnLineComplete(CKzoPin* pOutPin)
{
    SSignalPtr pSignal = GetPageSignal(pOutPin);
    // A missing signal or one without an image page skips only the progress; the line completion
    // is still posted.
    if (pSignal && pSignal->m_Data.m_eType == SIGNAL_DATA_CUSTOM) {
        auto* pCustom = dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData());
        auto* pPage = pCustom != nullptr ? dynamic_cast<CImageDataPage*>(pCustom->GetPage()) : nullptr;
        // The progress of now, shown when the line's event is sent.
        if (pPage != nullptr)
            PostPageProgress(pSignal, m_nPointsPerLine, pPage->GetScanLineCount() - 1, true);
    }
    PostLineComplete(pOutPin, pSignal);
}
