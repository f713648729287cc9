#pragma once
// The drift settings item (kItemDriftSettings): measures and compensates the slow drift between tip
// and sample during repeated imaging. It lives inside the scan-area window, which hands it the
// image page events. Tracking cuts a reference window out of one image, finds where it matches best
// in the next ones, turns the shift into a velocity and hands that and the point where the drift
// would leave the scan range to the scan processor. Vector mode applies a velocity the operator
// gives. Each step is written to a drift log in the working folder.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/items/SettingsRecords.h"

class CKyvPage;
class CScanAreaWindowItem;

// Parameter 100.
enum EDriftMode : int32_t {
    DRIFT_MODE_OFF = 0,
    DRIFT_MODE_TRACKING = 1,
    DRIFT_MODE_VECTOR = 2,
};

// Page events the window passes on.
inline constexpr int KZO_DRIFT_PAGE_CREATED = 1001;
inline constexpr int KZO_DRIFT_PAGE_COMPLETE = 1012;

class CDriftSettingsItem : public CExternalVirtualHW {
public:
    CDriftSettingsItem();
    CDriftSettingsItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy holds no pages and no log; it shares the reference window.
    CDriftSettingsItem(const CDriftSettingsItem& other);
    CDriftSettingsItem& operator=(const CDriftSettingsItem& other);
    ~CDriftSettingsItem() override;

    // The reference window and the window of the last tracked image as pages (no reference added).
    CKyvPage* GetRefImage() const { return m_pRefImage.get(); }
    CKyvPage* GetCurImage() const { return m_pCurImage.get(); }
    // Page events of the window's image converters (1001 page created, 1012 page complete).
    void OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo* pSender);
    // Stamps the drift header and entry of a new image page.
    void UpdateImageDriftInfo(CKyvPage* pPage);
    // Turns the correction off (parameter 100 = 0).
    void StopDriftCorrection();

    const tagSTrack& GetTrack() const { return m_sTrack; }
    const tagSDriftSettings& GetTracker() const { return m_sTracker; }
    // Row-major index over the square of window positions of the last pass; -1 before one.
    int GetBestMatchIndex() const { return m_nBestMatchIndex; }

    void OnProcedureStart() override;
    void OnProcedureStop() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

private:
    struct SPageRelease {
        void operator()(CKyvPage* pPage) const;
    };
    using PageRef = std::unique_ptr<CKyvPage, SPageRelease>;
    // Holds one reference of its own.
    static PageRef HoldPage(CKyvPage* pPage);

    CScanAreaWindowItem* GetWindow() const;
    void SetDoubleParam(int32_t nID, double dValue, SSenderInfo* pSender);

    void GetRefRgnCenterValues();
    PageRef CreateDriftImagePage(CKyvPage* pPage);
    void ClearDriftImagePages(bool bAll);
    void UpdateCurImage(CKyvPage* pPage, int32_t i, int32_t j);
    void OnDriftCorrectionStopped();
    void CloseDriftLog();
    void CopyPageForRefImage(CKyvPage* pPage);
    void OnDriftModeChanged(int32_t nMode, SSenderInfo* pSender);
    bool IsPageConfigurationChangedFromRefPage(CKyvPage* pPage);
    static bool ComparePageParams(CKyvPage* pA, CKyvPage* pB);
    int TrackImage(int nTrack, int32_t& dx, int32_t& dy, CKyvPage* pPage);
    void CopyRefImage(CKyvPage* pPage);
    void CopyRefImageFromPreviousImage(int32_t x, int32_t y, CKyvPage* pPage);
    void DoTracking(int32_t x, int32_t y, CKyvPage* pPage);
    void ChangeDriftRefPage(CKyvPage* pPage);
    void UpdateRefImage();
    void CreateDriftLog();
    void UpdateDriftLog(double dx, double dy, double vx, double vy);
    void CalculateVectorDrift(bool bTracked, double dx, double dy);
    void UpdateDisplayTrack(CKyvPage* pPage);
    // Writes text with every line feed as CR LF and flushes.
    void WriteLog(const std::string& strText);
    // Logs a skipped computation the first time it happens.
    void ReportOnce(bool& bReported, const wchar_t* pszText);

    tagSTrack m_sTrack;
    tagSDriftSettings m_sTracker;
    std::unique_ptr<std::ofstream> m_pLog;
    bool m_bLogStarted = false;
    PageRef m_pRefImage;
    PageRef m_pRefSourcePage;
    PageRef m_pCurImage;
    int m_nBestMatchIndex = -1;
    bool m_bReportedNoFrameTime = false;
    bool m_bReportedNoVelocity = false;
    bool m_bReportedAtBorder = false;
    bool m_bReportedNoLogFolder = false;
};
