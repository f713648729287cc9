#pragma once
// The spectroscopy channel display: the spectra of the channels measured with one spectroscopy
// settings item, in a chart titled "Spectroscopy" and named after the settings item. Its cursors
// pick the levels and the phase of a frequency sweep. All spectroscopy displays share one chart
// session: each new display takes it, and a display that closes leaves its own in its place.
//
// Threads: as CGraphChDispUI.

#include <optional>
#include <string>
#include <vector>

#include "app/GraphChDispFrameWnd.h"
#include "app/OscChDispUI.h"
#include "kzo/model/KzoItem.h"

class CRampSpecSettingsItem;
class CSweepPropPageBase;

class CSpecChDispChildFrm : public COscChDispChildFrm {
public:
    static constexpr UINT IDR_SPEC_CONTROLS = 59259;

    CSpecChDispChildFrm();
    // The save-only control tool bar, the spectra count in the status line and the file-save page.
    int OnCreate() override;
    void AddPropertyPages(CGraphPropertySheet& sheet) override;

    using CRealTimeGraphMDIChildFrm::GetDriveItemProperty;
    using CRealTimeGraphMDIChildFrm::GetFrequencySweepItemProperty;
    using CRealTimeGraphMDIChildFrm::SetFrequencySweepItemProperty;

    // The graph window's selected chart, with the frame's phase offset.
    BOOL OnSelectCursorPoints() override;
    // Into the frequency-sweep settings item: the cursors' X (119, 121) with the X unit, their Y
    // (120, 122) with the Y unit, the X unit on 123 and 124, and 125 the X of the curve's minimum
    // plus the offset, as a phase within -180 .. 180. FALSE without the chart or the item.
    BOOL OnSelectCursorPoints(int nChart, float fPhaseOffset);
    // What the chart's cursors show.
    struct SCursorPoints {
        float x[2] = {};
        float y[2] = {};
        std::wstring strXUnit;
        std::wstring strYUnit;
        bool bHaveMinimum = false;
        float fXAtMin = 0.0f;   // the X of the curve's least value
    };
    BOOL WriteCursorPoints(const SCursorPoints& points, float fPhaseOffset);
    // Folded by whole turns into -180 .. 180.
    static double WrapPhase(double dDegrees);

    // The settings item's properties in the given type; the drive item's through the PLL's
    // drive-parameter offset of its kind.
    BOOL SetFrequencySweepItemProperty(int nId, const CGraphChDispUI::SettingValue& value);
    template <class T>
    std::optional<T> GetFrequencySweepItemProperty(int nId) const
    {
        CKzoItem* pSettings = GetSettingsKzoItem();
        return pSettings != nullptr ? pSettings->GetPropertyValue<T>(nId) : std::nullopt;
    }
    template <class T>
    std::optional<T> GetDriveItemProperty(int nId) const
    {
        CKzoItem* pDrive = GetDriveItem();
        return pDrive != nullptr ? pDrive->GetPropertyValue<T>(nId + DriveParamOffset(*pDrive)) : std::nullopt;
    }

    // The whole property (value, unit, limits, options) of the settings item and of the drive
    // item (its id moved by the drive-parameter offset; a sub-parameter of the composite
    // nCompositeId when that is not -1); FALSE without the item or the property.
    BOOL GetFrequencySweepItemParam(int nId, CKzoParam& param) const;
    BOOL GetDriveItemParam(int nId, CKzoParam& param, int nCompositeId = -1) const;

    CRampSpecSettingsItem* GetSettingsItem() const;
    // The sweep page the settings item's kind asks for, null for other kinds.
    CSweepPropPageBase* GetSweepPage() const { return m_pSweepPage; }

protected:
    // The settings item's scan save item.
    CMeasureSaveWZ4* GetSaveItem() const override;

private:
    CKzoItem* GetSettingsKzoItem() const;
    CKzoItem* GetDriveItem() const;
    static int DriveParamOffset(const CKzoItem& drive);

    CSweepPropPageBase* m_pSweepPage = nullptr;   // the sheet's
};

class CSpecChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Spectroscopy"; }
    CRealTimeGraphMDIChildFrm* CreateChildFrm() override { return new CSpecChDispChildFrm(); }
};

class CSpecChDispUI : public CGraphChDispUI {
public:
    CSpecChDispUI();

    // 0 without a data item whose measure item has spectroscopy settings.
    int Create(CChDispDataItem* pItem, int nArg) override;
    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    // "<settings item>  <number>".
    std::wstring GetName() const override;
    // Only the data items measured with the display's settings item.
    std::vector<CChDispDataItem*> GetDataItemList() override;
    // Without channels the display lets its settings item go and closes.
    int ValidateDispUI(int nChannels) override;
    int UpdateChannelLabel(CChDispDataItem* pItem) override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;
    int SetSession(CQuonTracelWndSession* pSession) override;

    CRampSpecSettingsItem* GetSettingsItem() const { return m_pSettingsItem; }

    static int ms_nDisplayLastId;

private:
    CRampSpecSettingsItem* m_pSettingsItem = nullptr;   // the model's
};
