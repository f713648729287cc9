#pragma once
// Spectra pages: curves with the positions and drift of each spectrum, line pages with float
// values and a title, sequential record pages and text tables.

#include <memory>
#include <string>
#include <vector>

#include "qmvfileformat/KyvPage.h"

class CSpectraPage : public CKyvPage {
public:
    ~CSpectraPage() override = default;

    bool IsSpectra() const override { return true; }
    int CopyToPage(CKyvPage* pTarget, int nFlags) const override;

    void SetOldCoords(int n) { m_nOldCoords = n; }
    int GetOldCoords() const { return m_nOldCoords; }
    void InitDriftHeader() { m_sSpecDriftHeader.dwValue8 = 0; }
    // Number of spectra: the rectangle's height.
    int GetSpectraCount() const { return m_sPage.rcPage.height; }

    std::vector<float> m_pXCoords;   // x position of each spectrum
    std::vector<float> m_pYCoords;   // y position of each spectrum
    std::vector<tagSSpecDrift> m_pSpecDrift;   // one entry per spectrum
    tagSSpecDriftHeader m_sSpecDriftHeader;
    int m_nOldCoords = 0;   // coordinates in the older convention
    std::unique_ptr<tagSFrequencySweepData> m_pFrequencySweepData;
    int64_t m_nSweepFilePos = 0;   // kept by the ring-buffer writing; not copied

protected:
    CSpectraPage(tagOutputDataTypes nDataType, tagPlotType nLineType, tagDataSource nSource);
    void StmPageInitalize();
};

// Curves: the rectangle's height many spectra of its width many points, as 32-bit integers or
// as floats.
class CLineDataPage : public CSpectraPage {
public:
    explicit CLineDataPage(tagPlotType nLineType = tagPlotType{0}, tagDataSource nSource = tagDataSource{1});
    ~CLineDataPage() override = default;

    float* GetFloatDataPtr() override { return m_pFloatData.empty() ? nullptr : m_pFloatData.data(); }
    // A null title changes nothing.
    void SetTitle(const std::wstring* pTitle) override;
    bool GetTitle(std::wstring& strTitle) const override;
    // Over the integer values when there are any, else over the floats.
    void MaxMin() override;
    bool MakeUndoPage(tagSourceType nSourceType) override;
    CLineDataPage* GetCopy(int nFlags) const override;
    int GetPageDataCount() const override;
    void UpdateHistoryInfo(const std::wstring& strHistoryPath) override;

    int GetPointsPerCurve() const { return m_sPage.rcPage.width; }
    // Replaces the floats by nCount zeroed values; false (no floats) when the count is above what
    // a page can hold or memory runs out.
    bool AllocFloatData(uint64_t nCount);

    std::vector<float> m_pFloatData;   // the values as floats, or empty
    std::wstring m_strTitle;

protected:
    CLineDataPage(tagOutputDataTypes nDataType, tagPlotType nLineType, tagDataSource nSource);

    // Undo page and copy of a float-carrying kind: the base's work plus the floats.
    template <typename TPage>
    bool MakeFloatUndoPage(tagSourceType nSourceType);
    template <typename TPage>
    TPage* GetFloatCopy(int nFlags) const;
};

// Sequential records (drift and tip-track logs), held as floats column by column.
class CSeqPage : public CLineDataPage {
public:
    CSeqPage();
    ~CSeqPage() override = default;

    bool MakeUndoPage(tagSourceType nSourceType) override;
    int CopyToPage(CKyvPage* pTarget, int nFlags) const override;
    CSeqPage* GetCopy(int nFlags) const override;

    tagSSequentialDataHeader m_sSeqDataHeader;
    // Which of these is meaningful follows the sequential header's kind.
    tagSImageDriftHeader m_sImageDriftHeader;
    tagSSpecDriftHeader m_sSpecDriftHeader;
    tagSTipTrackInfoHeader m_sTipTrackInfoHeader;
};

// A text table.
class CTextDataPage : public CSpectraPage {
public:
    explicit CTextDataPage(tagPlotType nLineType = tagPlotType{0}, tagDataSource nSource = tagDataSource{1});
    ~CTextDataPage() override = default;

    bool MakeUndoPage(tagSourceType nSourceType) override;
    CTextDataPage* GetCopy(int nFlags) const override;
};
