#pragma once
// The image drift correction (kItemImageDriftCorrection): measures how far the image content moved
// between complete image pages by matching a reference window cut from an earlier page, and sends
// the shift in pixels as a drift offset.

#include <cstdint>

#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/SettingsRecords.h"

class CKyvPage;

class CImageDriftCorrection : public CProcessAnalyze {
public:
    static constexpr int32_t kFollowReferenceParam = 100;
    static constexpr int kPageCompleteCode = 1012;

    CImageDriftCorrection() = default;
    CImageDriftCorrection(int32_t nID, CKzoItemInfo* pInfo) : CProcessAnalyze(nID, pInfo) {}
    // Copies share the reference window; the last one frees it.
    CImageDriftCorrection(const CImageDriftCorrection& other) = default;
    CImageDriftCorrection& operator=(const CImageDriftCorrection& other) = default;
    ~CImageDriftCorrection() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;

    const tagSDriftSettings& GetTracker() const { return m_sTracker; }

private:
    static void GetScanAreaSettingsFromPin(CKzoPin* pPin, tagSScanAreaSettings& settings);
    static void GetTrackFromPin(CKzoPin* pPin, tagSTrack& track);
    // The page with one reference added for the caller, or null.
    static CKyvPage* GetPageFromPin(CKzoPin* pPin);
    // Tracking needs a reference and a search square at least as large as the window.
    bool IsTrackUsable() const;
    bool DoTracking(int32_t x, int32_t y, CKyvPage* pPage);
    // 1 only when a shift was measured.
    int TrackImage(int nTrack, int32_t& dx, int32_t& dy, CKyvPage* pPage);
    // Cuts the reference window out of the page at the tracker's centre.
    void TakeReferenceWindow(tagSDriftSettings& tracker, CKyvPage* pPage);
    void ChangeDriftRefPage(CKyvPage* pPage);
    bool UpdateDisplayTrack(CKyvPage* pPage);
    void PropagatedXdY(float dx, float dy);

    tagSScanAreaSettings m_sScanAreaSettings;
    tagSTrack m_sTrack;
    tagSDriftSettings m_sTracker;
    int32_t m_bScanAreaReceived = 0;
    int32_t m_bTrackReceived = 0;
};
