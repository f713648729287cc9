/*
 * Builds, copies and undoes the pages that hold curves, sequential records and text tables.
 * Copying is layered: CKyvPage copies first, the spectra or sequential part then adds its own
 * members, and line and sequential pages add their floats last. GetCopy and MakeUndoPage create a
 * page of their own class, pass it to the base's helpers and turn exhausted memory into null or
 * false. MaxMin passes the lowest and highest value to StoreValueRange, from the integers or,
 * without them, from the floats.
 */
#include "qmvfileformat/SpectraPage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Toward zero, held within the range of int32.
int32_t TruncateToInt32(float value)
{
    // 2147483648 is 2^31, the first float past the int32 range, and converting it directly would
    // be undefined. NaN passes both tests, so the caller must drop it first, as MaxMin does.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Line pages carry their floats into copies and undo pages; a raw page's copy takes its floats too.
void CopyFloats(const CKyvPage* source, CKyvPage* target)
{
    // A null pointer or a page without floats in its class makes the cast null, and nothing is
    // copied. An empty source leaves the target's floats alone.
    const auto* from = dynamic_cast<const CLineDataPage*>(source);
    auto* to = dynamic_cast<CLineDataPage*>(target);
    if (from != nullptr && to != nullptr && from != to && !from->m_pFloatData.empty())
        to->m_pFloatData = from->m_pFloatData;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CSpectraPage

CSpectraPage::CSpectraPage(tagOutputDataTypes nDataType, tagPlotType nLineType, tagDataSource nSource)
    : CKyvPage(nDataType)
{
    m_sPage.nLineType = nLineType;
    m_sPage.nSource = nSource;
    StmPageInitalize();
}

void CSpectraPage::StmPageInitalize()
{
    CKyvPage::StmPageInitalize();
    m_pXCoords.clear();
    m_pYCoords.clear();
    m_pSpecDrift.clear();
    m_nOldCoords = 0;
}

int CSpectraPage::CopyToPage(CKyvPage* pTarget, int nFlags) const
{
    const int result = CKyvPage::CopyToPage(pTarget, nFlags);
    // The spectra part is added only to another spectra page after a nonzero base result; other
    // targets just get that result.
    auto* spectra = dynamic_cast<CSpectraPage*>(pTarget);
    if (result == 0 || spectra == nullptr || spectra == this)
        return result;
    try {
        spectra->m_nOldCoords = m_nOldCoords;
        // Empty arrays are skipped rather than assigned, so this step does not clear what the
        // target holds.
        if (!m_pXCoords.empty())
            spectra->m_pXCoords = m_pXCoords;
        if (!m_pYCoords.empty())
            spectra->m_pYCoords = m_pYCoords;
        if (!m_pSpecDrift.empty())
            spectra->m_pSpecDrift = m_pSpecDrift;
        spectra->m_sSpecDriftHeader = m_sSpecDriftHeader;
        // A deep copy, because each page owns its sweep data through a unique_ptr.
        if (m_pFrequencySweepData)
            spectra->m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>(*m_pFrequencySweepData);
    } catch (const std::bad_alloc&) {
        // What was copied stays; the values and header are complete.
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// CLineDataPage

CLineDataPage::CLineDataPage(tagPlotType nLineType, tagDataSource nSource)
    : CSpectraPage(OUTPUT_LINE_DATA, nLineType, nSource)
{
}

CLineDataPage::CLineDataPage(tagOutputDataTypes nDataType, tagPlotType nLineType, tagDataSource nSource)
    : CSpectraPage(nDataType, nLineType, nSource)
{
}

void CLineDataPage::SetTitle(const std::wstring* pTitle)
{
    if (pTitle != nullptr)
        m_strTitle = *pTitle;
}

bool CLineDataPage::GetTitle(std::wstring& strTitle) const
{
    strTitle = m_strTitle;
    return true;
}

int CLineDataPage::GetPageDataCount() const
{
    return static_cast<int>(GetPageDataSize() / 4);
}

void CLineDataPage::UpdateHistoryInfo(const std::wstring& strHistoryPath)
{
    RecordHistory(strHistoryPath, {});
}

bool CLineDataPage::AllocFloatData(uint64_t nCount)
{
    // Cleared before the limit is checked, so a refused count also leaves no floats and
    // GetFloatDataPtr returns null.
    m_pFloatData.clear();
    if (nCount > kMaxPageValues)
        return false;
    try {
        m_pFloatData.assign(static_cast<std::size_t>(nCount), 0.0f);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CLineDataPage::MaxMin()
{
    if (m_sPage.nPageDataSize == 0)
        return;
    // Multiplied in 64 bits so large dimensions do not overflow; a negative width or height counts
    // as 0. The count is then held to the values present: 100 points by 5 spectra with 300 values
    // held scans 300.
    const uint64_t curves = static_cast<uint64_t>(std::max(m_sPage.rcPage.width, 0)) *
                            static_cast<uint64_t>(std::max(m_sPage.rcPage.height, 0));
    if (const int32_t* values = GetPageData(); values != nullptr) {
        const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(curves, GetPageDataHeld()));
        // A count of 0 still scans the first value, because minmax_element returns the end of an
        // empty range, which must not be read.
        const auto [lowest, highest] = std::minmax_element(values, values + std::max<std::size_t>(count, 1));
        StoreValueRange(*lowest, *highest);
        return;
    }
    if (m_pFloatData.empty())
        return;
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(curves, m_pFloatData.size()));
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = m_pFloatData[i];
        if (std::isnan(v))
            continue;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        any = true;
    }
    // When every scanned value is NaN, or none is scanned, the earlier range stays and the
    // infinities are not stored.
    if (!any)
        return;
    // Floats from -2.7 to 2.7 are stored as the range -2 to 2.
    StoreValueRange(TruncateToInt32(lowest), TruncateToInt32(highest));
}

template <typename TPage>
bool CLineDataPage::MakeFloatUndoPage(tagSourceType nSourceType)
{
    try {
        // TPage keeps the undo page in the derived class. The floats follow afterwards, since
        // CopyFloats reaches the new page through GetUndoPage.
        if (!MakeUndoPageWith(std::make_unique<TPage>(), nSourceType))
            return false;
        CopyFloats(this, GetUndoPage());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <typename TPage>
TPage* CLineDataPage::GetFloatCopy(int nFlags) const
{
    try {
        // The unique_ptr frees the copy on any failed step; release at the end makes the caller
        // its owner.
        auto copy = std::make_unique<TPage>();
        // This call is virtual, so a CSeqPage fills its sequential headers here.
        if (CopyToPage(copy.get(), nFlags) == 0)
            return nullptr;
        if (!LinkCopyRawPage(*copy, RawCopyOf<TPage>(nFlags), true))
            return nullptr;
        CopyFloats(this, copy.get());
        // Must follow LinkCopyRawPage, so that the copy's raw page is in place; a null raw page on
        // either side is skipped.
        CopyFloats(GetRawPage(), copy->GetRawPage());
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CLineDataPage::MakeUndoPage(tagSourceType nSourceType) { return MakeFloatUndoPage<CLineDataPage>(nSourceType); }

CLineDataPage* CLineDataPage::GetCopy(int nFlags) const { return GetFloatCopy<CLineDataPage>(nFlags); }

// ---------------------------------------------------------------------------------------------
// CSeqPage

CSeqPage::CSeqPage() : CLineDataPage(OUTPUT_SEQ_DATA, tagPlotType{0}, tagDataSource{1}) {}

int CSeqPage::CopyToPage(CKyvPage* pTarget, int nFlags) const
{
    // Sequential pages carry no spectra: the spectra part is not copied.
    const int result = CKyvPage::CopyToPage(pTarget, nFlags);
    auto* sequential = dynamic_cast<CSeqPage*>(pTarget);
    if (sequential == nullptr || sequential == this)
        return result;
    try {
        sequential->m_sSeqDataHeader.Copy(m_sSeqDataHeader);
        sequential->m_sImageDriftHeader = m_sImageDriftHeader;
        // This is CSeqPage's own member, which hides the one of the same name in CSpectraPage.
        sequential->m_sSpecDriftHeader = m_sSpecDriftHeader;
        sequential->m_sTipTrackInfoHeader = m_sTipTrackInfoHeader;
        return result;
    } catch (...) {
        // Headers copied halfway would not match the values, so the target's data is dropped, and
        // the 0 makes GetFloatCopy discard the page.
        pTarget->DestroyPageData();
        return 0;
    }
}

bool CSeqPage::MakeUndoPage(tagSourceType nSourceType) { return MakeFloatUndoPage<CSeqPage>(nSourceType); }

CSeqPage* CSeqPage::GetCopy(int nFlags) const { return GetFloatCopy<CSeqPage>(nFlags); }

// ---------------------------------------------------------------------------------------------
// CTextDataPage

CTextDataPage::CTextDataPage(tagPlotType nLineType, tagDataSource nSource)
    : CSpectraPage(OUTPUT_TEXT_DATA, nLineType, nSource)
{
}

bool CTextDataPage::MakeUndoPage(tagSourceType nSourceType)
{
    try {
        return MakeUndoPageWith(std::make_unique<CTextDataPage>(), nSourceType);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CTextDataPage* CTextDataPage::GetCopy(int nFlags) const
{
    try {
        auto copy = std::make_unique<CTextDataPage>();
        if (CopyToPage(copy.get(), nFlags) == 0)
            return nullptr;
        // The same steps as GetFloatCopy without the floats, which a text page does not have.
        if (!LinkCopyRawPage(*copy, RawCopyOf<CTextDataPage>(nFlags), true))
            return nullptr;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
