#pragma once
// The drift settings item (9839): the settings of the drift correction between repeated images.
// It lives inside the scan-area window, which hands it every image page event; the window's
// page events reach it through OnRefImagePageNotify.

#include <cstdint>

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

class CDriftSettingsItem : public CExternalVirtualHW {
public:
    CDriftSettingsItem() = default;
    CDriftSettingsItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}
    CDriftSettingsItem(const CDriftSettingsItem& other) = default;
    CDriftSettingsItem& operator=(const CDriftSettingsItem& other) = default;
    ~CDriftSettingsItem() override;

    // Page events of the window's image converters (1001 page created, 1012 page complete).
    void OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo* pSender);
    // Turns the correction off (parameter 100 = 0).
    void StopDriftCorrection();

    const tagSTrack& GetTrack() const { return m_sTrack; }
    const tagSDriftSettings& GetTracker() const { return m_sTracker; }

    void OnProcedureStart() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

private:
    tagSTrack m_sTrack;
    tagSDriftSettings m_sTracker;
};
