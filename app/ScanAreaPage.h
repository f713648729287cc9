#pragma once
// The scan page: the dashboard page of a scan-area window item. It hosts the scan-area window in a
// holder panel and binds the controls around it to the item: size, offsets and angle of the scan
// rectangle (or of the spectroscopy line or region being edited), scan speed and line time against
// the controller's pixel clock, the range and its limits, fine offsets and rotation, zoom and pan,
// the mouse actions, the spectroscopy locations and the window's context menu. Every edit goes to
// the item once, with the page or the window as sender, and every model change comes back into
// the window and the controls but the one that sent it.
//
// Threads: the user-interface thread, except
//  - the six settings items' notification callbacks and the workspaces' listener (any thread: they
//    hand off to the page through its holder's queue or the user-interface hand-off);
//  - UpdateTipPosition and SetSAWItemTipPosition (also the tip-drag and manipulation threads): they
//    read only what the page keeps for them under m_threadLock (the tip-move procedure, the mouse
//    action), call the item and the workspaces, and post any control update.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QTimer>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/LWorkspaces.h"
#include "app/ScanAreaPageInterface.h"
#include "app/ScanPageModel.h"
#include "zam/Wnd.h"

class CChDispDataItem;
class CScanAreaWindowItem;
class CTXmlReader;
class CTXmlWriter;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace App {

class CKzoManipulation;
class CKzoModelDiagram;
class CKzoScanAreaWindow;
class CompositeEditControl;
class HoverButton;

class KzoScanAreaPage : public KzoItemPropertyPageBase, public IScanAreaPage, public IKzoScanAreaPage {
public:
    // The context menu's commands, in menu order.
    enum EMenuCommand : UINT {
        kCmdModifyScanArea = 1,   // mouse actions 0 to 4: kCmdModifyScanArea + action
        kCmdMoveToCenter = 10,
        kCmdExportFirst = 20,     // + the entry's index in the export list
        kCmdShowHistogram = 40,
        kCmdRefClearAll = 41,
        kCmdRefClear = 42,
        kCmdClearSpec = 43,
        kCmdChannelNone = 50,     // the settings pop-up: no channel image
        kCmdChannelFirst = 51,    // + the display's index
    };
    // The export entries, in menu order, and their export formats (0: nothing is written).
    struct SExportEntry {
        const wchar_t* text;
        int nFormat;
    };
    static const std::array<SExportEntry, 9> kExportEntries;
    static constexpr int kTimerMs = 200;
    // The increments the window's geometry edits start with.
    static constexpr double kSizeIncrement = 2.07792e-07;
    static constexpr double kAngleIncrement = 14.4;

    explicit KzoScanAreaPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoScanAreaPage() override;

    // --- the page's life ---
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // Creates the window's contents and pulls everything from the model; once.
    void ScanAreaPage_Load();
    bool IsLoaded() const { return m_bLoaded; }
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo& sender) override;
    void OnBeforeHide() override;
    void OnAfterShow() override;
    // Registrations and the window go; nothing reaches the page after this.
    void DisposePage();

    // --- IKzoScanAreaPage (the item object's queue) ---
    void SetScanSettingsWired(bool bWired) override;
    void OnInitialize() override;
    void OnFinalize() override;
    void EnableScanAreaSizing(bool bEnable) override;
    void UpdatePauseButton() override {}
    void SetXValue(double dValue) override { m_fTipX = static_cast<float>(dValue); }
    void SetYValue(double dValue) override { m_fTipY = static_cast<float>(dValue); }
    void SetZValue(double) override {}
    void UpdateScanCount(int) override {}
    void UpdateScanSaveProperty(int) override {}
    void UpdateMPIPages(int32_t) override {}
    void CreateMultiPassTab(int32_t) override {}
    void InvokeOnMeasureItemTypeChangeCallBack() override {}
    void OnDriftFailed() override {}
    void OnDriftStopped() override {}
    void UpdateDrift(bool) override {}
    void UpdateCumulativeDrift(int, double, double) override {}

    // --- IScanAreaPage (the window) ---
    void UpdateScanRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSearchRegionData(int, SSenderInfo*) override {}
    void UpdateRefRegionData(int, SSenderInfo*) override {}
    void UpdateSpecLineData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSpecRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSpecPoints(int bFromUser, SSenderInfo* pSender) override;
    void UpdateTipPosition(const CTPointF& point, SSenderInfo* pSender) override;
    void StartMiniScanProcedure(const CTPointF&, SSenderInfo*) override {}
    void StartManipProcExe(float x, float y) override;
    int GetZoomTrackBarValue() override;
    int GetSpecMode() override;
    void SetSpecMode(int nMode, SSenderInfo* pSender) override;
    void SetSpecLocationSpacing(int nMode, int nValue) override;
    void ValidateSpecRectSpaceSelection() override;
    int GetDriftMode() override { return m_nDriftMode; }
    void ChangeDriftMode(int nMode) override { m_nDriftMode = nMode; }
    void ShowNotification(const std::wstring& strText) override;
    void CheckMouseActionButton(int nAction) override;
    void OnContextMenu(const POINT& screenPoint) override;
    const std::vector<SColorInfo>* GetColorList() override { return nullptr; }
    tagSContrast GetContrast() override;
    void SetPage(CKyvPage*, const tagRECT_SIZE&, const std::vector<uint16_t>*) override {}

    // --- the bound values: from the user (source by sender) or from the model ---
    void UpdateSize(int bFromUser, SSenderInfo* pSender);
    void UpdateAngle(int bFromUser, SSenderInfo* pSender);
    void UpdateOffsets(int bFromUser, SSenderInfo* pSender);
    void UpdateSelectedChannel(int bFromUser, SSenderInfo* pSender);
    void UpdateScanDirection(int bFromUser, SSenderInfo* pSender);
    void UpdateScanSpeed(int bFromUser, SSenderInfo* pSender);
    void UpdateLineTime(int bFromUser, SSenderInfo* pSender);
    void UpdateTipSpeed(int bFromUser, SSenderInfo* pSender);
    void UpdateNavigationSpeedMode(int bFromUser, SSenderInfo* pSender);
    void UpdateSpeedMode(int bFromUser, SSenderInfo* pSender);
    void UpdateAspectRatio(int bFromUser, SSenderInfo* pSender);
    void UpdateOffsetArrowIncrement(int bFromUser, SSenderInfo* pSender);
    void UpdateRotationIncrement(int bFromUser, SSenderInfo* pSender);
    void UpdateResolution();
    void UpdateUpdateTip(int bFromUser, SSenderInfo* pSender);

    // --- range, buttons, zoom, mouse actions ---
    void SetScanAreaRange();
    void SetScanAreaLabel();
    void UpdateScanAreaMaxRect();
    void FineOffsetButtonClicked(int nDirection);
    void RotateBtnClicked(int nKind);
    void ZoomClicked(int nKind);
    void ZoomSetClicked();
    void PanClicked(bool bOn);
    void ZoomTrackMoved(int nValue);
    // Applies a mouse action (0 to 4): parameter 160, the menu check, the radios and the window.
    void SetMouseAction(int nAction);
    int GetMouseAction() const { return m_nMouseAction; }
    void EnableOffsetAndAngleControls();
    void EnableSpecLocationControls();
    // The 200 ms tick: the tip display.
    void OnTimer();

    // --- spectroscopy ---
    void OnSpecModeChanged(int nMode);
    void OnSpecLocationChanged(int nIndex);
    void OnSpecOpen();
    void OnSpecSave();
    void OnSpecClear();

    // --- menus ---
    void CreateConextMenu();
    const CMenu& GetContextMenu() const { return m_contextMenu; }
    // What a context-menu or settings pop-up command does.
    void OnMenuCommand(UINT nCommand);
    // The settings pop-up as it stands now.
    CMenu BuildSettingsMenu();
    void ShowSettingsMenu();

    // --- layout: "Persistence", "ScanAreaWindow"; read by name, unknown children skipped ---
    using KzoItemPropertyPageBase::ReadLayout;
    using KzoItemPropertyPageBase::WriteLayout;
    void WriteLayout(CTXmlWriter& writer);
    // The reader stands on the item object's layout element; false for an empty one.
    bool ReadLayout(CTXmlReader& reader);
    // The same into the configuration button's state and the window (null: its element is passed
    // over); the reader stands where it stood.
    static bool ReadLayout(CTXmlReader& reader, bool& bConfigButton, CKzoScanAreaWindow* pWindow);

    // Makes the page of the scan-area window kind for the page choice.
    static void Register();

    // --- what the tests look at ---
    CKzoScanAreaWindow* GetScanAreaWindow() const override { return m_pWindow.get(); }
    QWidget* GetHolderPanel() const { return m_pHolderPanel; }
    ScanPageModel& Model() { return m_model; }
    CompositeEditControl* GetSizeEdit() const { return m_pSize; }
    CompositeEditControl* GetXOffsetEdit() const { return m_pXOffset; }
    CompositeEditControl* GetYOffsetEdit() const { return m_pYOffset; }
    CompositeEditControl* GetAngleEdit() const { return m_pAngle; }
    CompositeEditControl* GetScanSpeedEdit() const { return m_pScanSpeed; }
    CompositeEditControl* GetLineTimeEdit() const { return m_pLineTime; }
    CompositeEditControl* GetTipSpeedEdit() const { return m_pTipSpeed; }
    CompositeEditControl* GetAspectRatioEdit() const { return m_pAspectRatio; }
    CompositeEditControl* GetRotationIncrementEdit() const { return m_pRotationIncrement; }
    CompositeEditControl* GetOffsetIncrementEdit() const { return m_pOffsetIncrement; }
    QLabel* GetRangeLabel() const { return m_pRangeLabel; }
    QCheckBox* GetUpdateTipBox() const { return m_pUpdateTip; }
    QComboBox* GetSpecCombo() const { return m_pSpecMode; }
    QComboBox* GetSpecLocationCombo() const { return m_pSpecLocation; }
    QLabel* GetSpecLocationLabel() const { return m_pSpecLocationLabel; }
    QComboBox* GetChannelCombo() const { return m_pChannel; }
    QComboBox* GetTipProcedureCombo() const { return m_pTipProcedure; }
    QComboBox* GetPatternCombo() const { return m_pPattern; }
    QPushButton* GetSpecOpenButton() const { return m_pSpecOpen; }
    QPushButton* GetSpecSaveButton() const { return m_pSpecSave; }
    QPushButton* GetSpecClearButton() const { return m_pSpecClear; }
    QRadioButton* GetSpeedModeRadio(int nMode) const { return m_pSpeedMode[nMode & 1]; }
    QRadioButton* GetNavigationModeRadio(int nMode) const { return m_pNavigationMode[nMode & 1]; }
    // 0 scan area, 1 spectroscopy locations, 2 tip.
    QRadioButton* GetMouseActionRadio(int nAction) const;
    QToolButton* GetFineOffsetButton(int nDirection) const { return m_pFineOffset[nDirection]; }
    QToolButton* GetRotateButton(int nKind) const { return m_pRotate[nKind]; }
    QToolButton* GetZoomSetButton() const { return m_pZoomSet; }
    QToolButton* GetPanButton() const { return m_pPan; }
    QSlider* GetZoomTrackBar() const { return m_pZoomTrack; }
    QToolButton* GetConfigButton() const { return m_pConfigButton; }
    QWidget* GetConfigPanel() const { return m_pConfigPanel; }
    QTabWidget* GetTabs() const { return m_pTabs; }
    CKzoManipulation* GetManipulation() const { return m_pManipulation.get(); }
    bool IsTimerActive() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CListener;
    struct SItemRegistration {
        CKzoItem* pItem = nullptr;
        std::shared_ptr<CPropertyPageHolder> pHolder;   // the context: drops what comes after Dispose
    };

    void BuildControls();
    QWidget* BuildScanAreaTab();
    void InitEdit(CompositeEditControl& edit, int32_t nID);
    void FillTipProcedures();
    void RegisterItems();
    void UnregisterItems();
    static int SettingsItemCallback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    // The workspaces' state on the user-interface thread.
    void OnExecutionState(int nMessage, int nKind, void* pObject);
    void PlaceWindow();

    CScanAreaWindowItem* ScanAreaItem() const;
    int EditTarget() const;
    SSenderInfo WindowSender() const;
    SBindingRoute Route(const SSenderInfo* pSender) const;
    // The item's value, or the fallback when the item lacks the parameter.
    double Value(int32_t nID, double dFallback) const;
    // Writes when the value differs from the item's; false when nothing was written.
    bool WriteFloat(int32_t nID, float fValue, SSenderInfo* pSender);
    bool WriteDouble(int32_t nID, double dValue, SSenderInfo* pSender);
    bool WriteInt(int32_t nID, int32_t nValue, SSenderInfo* pSender);
    double ScanSize() const;
    int RunningKind() const;
    // Shows t and s, then the update-tip rule.
    void ShowTiming(const SScanTiming& timing);
    void ApplyUpdateTipRule(double dLineTime);
    void UpdateGeometry(int nTarget, int bFromUser, SSenderInfo* pSender);
    void UpdateSizeOf(int nTarget, int bFromUser, SSenderInfo* pSender);
    void UpdateAngleOf(int nTarget, int bFromUser, SSenderInfo* pSender);
    void UpdateOffsetsOf(int nTarget, int bFromUser, SSenderInfo* pSender);
    // The pixel clock and the points per line, fresh.
    void RefreshClock();
    // A radio of a pair checked without its handler writing.
    void CheckRadio(std::array<QRadioButton*, 2>& radios, int nIndex);
    void SetComboIndex(QComboBox& combo, int nIndex);
    void SetSpecLocationItems(int nMode);
    void ExportCurrentImage(int nFormat);
    void SelectChannelImage(CChDispDataItem* pItem);

    ScanPageModel m_model;
    std::unique_ptr<CKzoScanAreaWindow> m_pWindow;
    std::unique_ptr<CKzoManipulation> m_pManipulation;
    QTimer m_timer;
    CMenu m_contextMenu;
    bool m_bLoaded = false;
    bool m_bDisposed = false;

    // Controls: children of the page.
    QTabWidget* m_pTabs = nullptr;
    QWidget* m_pHolderPanel = nullptr;
    CompositeEditControl* m_pSize = nullptr;
    CompositeEditControl* m_pXOffset = nullptr;
    CompositeEditControl* m_pYOffset = nullptr;
    CompositeEditControl* m_pAngle = nullptr;
    CompositeEditControl* m_pScanSpeed = nullptr;
    CompositeEditControl* m_pLineTime = nullptr;
    CompositeEditControl* m_pTipSpeed = nullptr;
    CompositeEditControl* m_pAspectRatio = nullptr;
    CompositeEditControl* m_pRotationIncrement = nullptr;
    CompositeEditControl* m_pOffsetIncrement = nullptr;
    QLabel* m_pRangeLabel = nullptr;
    QCheckBox* m_pUpdateTip = nullptr;
    QComboBox* m_pChannel = nullptr;
    QComboBox* m_pTipProcedure = nullptr;
    QComboBox* m_pPattern = nullptr;
    QComboBox* m_pSpecMode = nullptr;
    QComboBox* m_pSpecLocation = nullptr;
    QLabel* m_pSpecLocationLabel = nullptr;
    QPushButton* m_pSpecOpen = nullptr;
    QPushButton* m_pSpecSave = nullptr;
    QPushButton* m_pSpecClear = nullptr;
    std::array<QRadioButton*, 2> m_pSpeedMode{};
    std::array<QRadioButton*, 2> m_pNavigationMode{};
    QRadioButton* m_pActionScanArea = nullptr;
    QRadioButton* m_pActionSpec = nullptr;
    QRadioButton* m_pActionTip = nullptr;
    std::array<QToolButton*, 5> m_pFineOffset{};
    std::array<QToolButton*, 3> m_pRotate{};
    QToolButton* m_pZoomIn = nullptr;
    QToolButton* m_pZoomOut = nullptr;
    QToolButton* m_pZoomSet = nullptr;
    QToolButton* m_pPan = nullptr;
    QSlider* m_pZoomTrack = nullptr;
    QToolButton* m_pConfigButton = nullptr;
    QWidget* m_pConfigPanel = nullptr;
    HoverButton* m_pSettingsButton = nullptr;

    // Page state.
    int m_nMouseAction = 0;
    int m_nSpecMode = 0;   // 0 points, 1 line, 2 region, 3 drift (set by the window or a file)
    int m_nActionBeforeDrift = 0;
    int m_nLinePointIndex = 0;
    int m_nSpacingIndex = 0;
    int m_nSpeedMode = ScanPageModel::kSpeedFixed;
    int m_nDriftMode = 0;
    bool m_bZoomToScan = false;   // the zoom-set button's next press zooms to the scan
    float m_fTipX = 0.0f;
    float m_fTipY = 0.0f;
    std::array<float, 4> m_maxRect{};   // left, top, right, bottom
    // The image channels the settings pop-up offered, by command; the manager's, not owned.
    std::vector<CChDispDataItem*> m_channelChoices;
    int m_nRunningKind = 0;             // the workspaces' kind as last heard, 0 idle
    void* m_pRunningObject = nullptr;

    // What the tip-drag and manipulation threads read.
    mutable std::mutex m_threadLock;
    CKzoModelDiagram* m_pTipProcedureModel = nullptr;   // under m_threadLock; the main form's
    int m_nThreadMouseAction = 0;                        // under m_threadLock

    std::vector<SItemRegistration> m_registrations;
    std::shared_ptr<CListener> m_pListener;
    CLWorkspaces::ListenerReference m_listenerReference;
    bool m_bListening = false;
};

}  // namespace App
