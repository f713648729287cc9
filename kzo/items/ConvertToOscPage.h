#pragma once
// The oscilloscope page converter (kItemConvertToOscPage): cuts one oscilloscope channel's sample
// stream into line pages of the point count the oscilloscope item announces; each full page is
// completed, handed on and replaced. Also makes line pages from stretches of recorded signals for
// the history viewer.

#include <cstdint>
#include <list>
#include <mutex>

#include "kzo/items/ConvertToLinePage.h"

class CLineDataPage;
struct SignalToPage;
struct tagSSignal;

class CConvertToOscPage : public CConvertToLinePage {
public:
    CConvertToOscPage() = default;
    CConvertToOscPage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToLinePage(nID, pInfo) {}

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnMeasureStart() override;
    CKzoPin* GetDataInputPin() override;
    bool IsValidPage() override;
    void OnLineComplete(CKzoPin* pOutPin) override;

    // A page of the samples first .. end - 1 of the signal, owned by the caller; null for an
    // empty signal, offsets outside 0 <= first <= end <= count or more samples than a page holds.
    static CLineDataPage* CreateAndUpdatePage(const tagSSignal* pSignal, int32_t nFirst, int32_t nEnd);
    // One page per entry that gives one; true when at least one was made.
    static bool GetPageList(const std::list<SignalToPage>& entries, std::list<CLineDataPage*>& pages);

    int32_t GetFilledPoints() const
    {
        std::lock_guard lock(m_pageLock);
        return m_nFilled;
    }

protected:
    void InitializeAcquisition();
    void ResetPage();
    CLineDataPage* CreatePage(int32_t nPoints);
    void CreatePageSignal(CLineDataPage* pPage, CKzoPin* pInPin, CKzoPin* pOutPin);
    bool SetupScopePage();
    void UpdateScopePage(const tagSSignal* pSignal);

private:
    int32_t m_nRequested = 0;
    int32_t m_nPagePoints = 0;
};
