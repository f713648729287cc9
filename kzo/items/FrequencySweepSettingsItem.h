#pragma once
// The frequency sweep settings item (kItemFrequencySweepSettings): a ramp of an excitation's
// frequency. Its results (peak frequency and amplitude, drive, ratio, Q factor) are evaluated by
// the application and handed to the embedded save item, which waits for them before it finishes a
// file while a sweep runs.

#include <cstdint>

#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemKinds.h"

struct tagSFrequencySweepData;
class CPsdAlignmentWindowItem;

class CFrequencySweepSettingsItem : public CRampSpecSettingsItem {
public:
    using CRampSpecSettingsItem::CRampSpecSettingsItem;

    EKzoPinType GetSpecOutputPinType() override { return kPinFrequencySweepSettingsSweepSettingsOut; }
    EKzoPinType GetSpecInputPinType() override { return kPinFrequencySweepSettingsSweepOutput; }
    // Also holds the limits of 913 and 914 to the output's range.
    void SetSpecSettingsGain(float fGain, bool bUnipolar) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    bool IsProcResultsUpdated() override { return m_bResultsUpdated; }
    void SetProcResultsUpdated(bool bUpdated) { m_bResultsUpdated = bUpdated; }

    // The total signal of the alignment window (when connected) and the results 901 to 905.
    void GetFrequencySweepData(tagSFrequencySweepData& data);
    // The application evaluated a sweep: the save item gets the results and may finish its file.
    void OnUpdateFreqSweepResults();

    // Set by the application while it runs a sweep whose results it evaluates itself.
    void SetSweepRunning(bool bRunning) { m_bSweepRunning = bRunning; }
    bool IsSweepRunning() const { return m_bSweepRunning; }

private:
    // The alignment window (kItemPsdAlignmentWindow) wired through its pin 921 to the output 616,
    // or null.
    CPsdAlignmentWindowItem* GetConnectedAlignmentWindow();

    bool m_bResultsUpdated = false;
    bool m_bSweepRunning = false;
};
