#pragma once
// A page converter that fills one line page at a time and hands it on as a page signal; the
// held page is shared with copies, not duplicated.

#include <cstdint>
#include <memory>
#include <mutex>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/SpectraPage.h"

class CConvertToLinePage : public CConvertToPage {
public:
    CConvertToLinePage() = default;
    CConvertToLinePage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToPage(nID, pInfo) {}
    CConvertToLinePage(const CConvertToLinePage& other)
        : CConvertToPage(other), m_pPage(other.m_pPage), m_nFilled(other.m_nFilled)
    {
        if (m_pPage != nullptr)
            m_pPage->AddRef();
    }
    CConvertToLinePage& operator=(const CConvertToLinePage& other)
    {
        if (this == &other)
            return *this;
        CConvertToPage::operator=(other);
        if (other.m_pPage != nullptr)
            other.m_pPage->AddRef();
        if (m_pPage != nullptr)
            m_pPage->Release();
        m_pPage = other.m_pPage;
        m_nFilled = other.m_nFilled;
        return *this;
    }
    ~CConvertToLinePage() override
    {
        if (m_pPage != nullptr)
            m_pPage->Release();
    }

    // The page now (under the page lock); a caller that keeps it adds a reference.
    CLineDataPage* GetCurrentPage() const
    {
        std::lock_guard lock(m_pageLock);
        return m_pPage;
    }

protected:
    // Takes a reference to a new page and stamps it with this converter's hardware state.
    void HoldPage(CLineDataPage* pPage)
    {
        m_pPage = pPage;
        m_pPage->AddRef();
        UpdateCounterChannelMode();
        UpdateHWItemInfoToPage(m_pPage, true);
    }
    void DropPage()
    {
        if (m_pPage != nullptr) {
            CLineDataPage* pPage = m_pPage;
            m_pPage = nullptr;   // cleared first: the release may reach back into this item
            pPage->Release();
        }
        m_nFilled = 0;
    }
    // Hands pPage out of pOutPin as a page signal timed and labelled like pIn, with nCompleted
    // points marked done (sent after the page lock).
    void FillPageSignal(CLineDataPage* pPage, CKzoPin* pOutPin, const tagSSignal* pIn, float fGain,
                               int32_t nCompleted)
    {
        const uint32_t nCount = pPage->GetPageDataSize() / 4;
        auto pSignal = std::make_shared<tagSSignal>(pIn != nullptr ? pIn->m_ullTimeStamp : 0, nCount,
                                                    SIGNAL_DATA_CUSTOM, nullptr, fGain,
                                                    pIn != nullptr ? pIn->m_Data.m_strUnit : std::wstring(),
                                                    pIn != nullptr ? pIn->m_Data.m_strLabel : std::wstring());
        auto pPageSignal = std::make_unique<CSignalKyvGraphPage>(pPage);
        pPageSignal->m_nCompletedCount = nCompleted;
        pSignal->m_Data.SetCustomData(std::move(pPageSignal));
        PostPageSignal(pOutPin, std::move(pSignal));
    }
    // The samples of pSignal a page may take as 32-bit words: none for narrower or custom kinds,
    // whose buffers are shorter than count words.
    static uint32_t Count32BitSamples(const tagSSignal& signal)
    {
        if (SignalBytesPerSample(signal.m_Data.m_eType) != 4 || signal.m_Data.GetBuffer() == nullptr)
            return 0;
        return signal.m_Data.m_nCount;
    }
    // An embedded converter reads the channel its measurement item is given.
    CKzoPin* GetMeasureDataInputPin()
    {
        CMeasureItem* pMeasure = GetMeasureItem();
        return pMeasure != nullptr ? pMeasure->GetInputPinFromType(CMeasureItem::CHANNEL_INPUT_PIN) : nullptr;
    }

    CLineDataPage* m_pPage = nullptr;   // one reference held
    int32_t m_nFilled = 0;              // points written into m_pPage
};
