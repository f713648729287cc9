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
#include "app/SAWItemProcGroupRecords.h"
#include "app/ScanPageModel.h"
#include "zam/Wnd.h"

class CChDispDataItem;
class CKyvWndPageImage;
class CScanAreaWindowItem;
class CTXmlReader;
class CTXmlWriter;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace App {

class CheckDropDownButton;
class CKzoManipulation;
class CKzoModelDiagram;
class CProcedureSpaceListener;
class CKzoScanAreaWindow;
class CompositeEditControl;
class HoverButton;
class ImageSettings;
class ZbarControl;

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
        kCmdZBarRange = 44,       // the settings pop-up: "Set Z Min Max"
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
    // The Z bar's settings on the item: zoom minimum and maximum, auto scale, full scale.
    static constexpr int32_t kZBarMinimum = 165;
    static constexpr int32_t kZBarMaximum = 166;
    static constexpr int32_t kZBarAutoScale = 167;
    static constexpr int32_t kZBarFullScale = 174;

    explicit KzoScanAreaPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoScanAreaPage() override;

    // --- the page's life ---
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // Creates the window's contents and pulls everything from the model; once.
    void ScanAreaPage_Load();
    bool IsLoaded() const { return m_bLoaded; }
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    int OnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo& sender) override;
    int OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    void OnBeforeHide() override;
    void OnAfterShow() override;
    // Registrations and the window go; nothing reaches the page after this.
    void DisposePage();

    // --- drift correction (ScanAreaPageDrift.cpp; user-interface thread) ---
    // Warns that the tracking region does not fit; reports while the warning waits or is open
    // are dropped.
    void NotifyDriftSelectionfailed();
    void SwitchOffDrift() { ResetDriftValues(); }
    // The measured drift, the vector and its speed (105 to 109) go to 0.
    void ResetDriftValues();
    // The combo's choice: 0 off, 1 automatic, 2 manual.
    void OnDriftModeSelected(int nMode);
    // The region edits and mouse action 3; off restores the action used before.
    void EnableDriftAreaSelection(bool bOn);
    // A typed search or reference diameter: its radius and pixels (see the model's pixel rule); a
    // reference makes the search area three times as large.
    void ApplyDriftArea(bool bSearch, double dDiameter, bool bFromWindow = false);
    // The window's reference centre in pixels (110, 111), each within the resolution.
    void UpdateDriftSettingRefRgnCenter();
    // 0 search, 1 reference: the diameter and the pixel edits.
    CompositeEditControl* GetDriftAreaEdit(int nIndex) const { return m_pDriftArea[static_cast<size_t>(nIndex)]; }
    CompositeEditControl* GetDriftPixelEdit(int nIndex) const
    {
        return m_pDriftAreaPixels[static_cast<size_t>(nIndex)];
    }
    // The "Reset" button: the controller sweeps back to no drift, values and rectangle go.
    void ResetDrift();
    QComboBox* GetDriftModeCombo() const { return m_pDriftMode; }
    // dx, dy, vector dx, vector dy, vector speed.
    CompositeEditControl* GetDriftEdit(int nIndex) const { return m_pDriftEdits[static_cast<size_t>(nIndex)]; }
    QCheckBox* GetDriftPreviousBox() const { return m_pDriftPrevious; }
    QRadioButton* GetDriftOffsetRadio(int nIndex) const { return m_pDriftOffset[static_cast<size_t>(nIndex)]; }
    CompositeEditControl* GetCumulativeEdit(int nIndex) const { return m_pCumulative[static_cast<size_t>(nIndex)]; }
    // A new reference image (drift area selection goes off), or a measured drift: dx and dy from
    // the item, the current image, and the layer's drift update.
    void OnDriftUpdate(bool bNewReference);
    // A drift settings parameter (100 to 109) changed elsewhere: its control follows.
    void UpdateDriftSettingsControl(int32_t nID);
    // The drift value and cumulative edits take the units and values of the item's parameters.
    void InitDriftEdits();
    // 0 the reference image, 1 the current one: the small windows and their page images.
    QWidget* GetDriftImageWindow(int nIndex) const { return m_pDriftImageWnd[static_cast<size_t>(nIndex)]; }
    CKyvWndPageImage* GetDriftImage(int nIndex) const;
    CompositeEditControl* GetMaxCorrelationEdit() const { return m_pMaxCorrelation; }

    // --- mini scan (ScanAreaPageMiniScan.cpp) ---
    static constexpr const wchar_t* kNullGuid = L"{00000000-0000-0000-0000-000000000000}";
    static constexpr const wchar_t* kMiniScanType = L"Mini Scan";
    // The GUID text of the chosen procedure space; the palette has no parameter for it.
    static constexpr int32_t kMiniScanProcedureParam = 205;
    // A mini-scan parameter (200 to 205) changed elsewhere, or its limits (204).
    void UpdateMiniScanControl(int32_t nID);
    // The item brings the set point's unit and limits from the feedback first; the edit follows.
    void ValidateMiniScanSetpoint();
    // The "Mini Scan" procedure spaces, the one whose GUID 205 holds selected.
    void FillMiniScanProcedures();
    void UpdateMiniScanProcedure(CKzoModelDiagram* pModel, int nChange);
    void OnMiniScanProcedureSelected(int nIndex);
    // Size, resolution and procedure controls locked while a mini scan runs.
    void EnableMiniScanControls();
    // 0 size, 1 speed, 2 bias, 3 set point.
    CompositeEditControl* GetMiniScanEdit(int nIndex) const { return m_pMiniScanEdits[static_cast<size_t>(nIndex)]; }
    QComboBox* GetMiniScanResolutionCombo() const { return m_pMiniScanResolution; }
    QComboBox* GetMiniScanProcedureCombo() const { return m_pMiniScanProcedure; }

    // --- multi-pass imaging (ScanAreaPageMultiPass.cpp) ---
    static constexpr int kMultiPassPanelWidth = 188;
    static constexpr int kMultiPassPanelHeight = 300;
    static constexpr int kMultiPassPanelGap = 10;
    // 178: 1 enables the Z panel, 2 the bias panel, anything else neither.
    void EnableMultiPassPanels(int32_t nKind);
    // A notification of the Z (3) or bias (4) item on the page's thread.
    void OnMultiPassItemNotify(int nItem, int nCode, int32_t nID, const SParamControlChange& change,
                               const SSenderInfo& sender);
    // The item's passes activate the matching channels of the channel-display manager.
    void UpdateMultiPassChannelMenu();
    // The procedure type index 3 (multi-pass imaging) puts the channel displays into multi-pass
    // mode; any other takes them out. Their data items are made again when the mode changes.
    void UpdateMultiPassMode(int nTypeIndex);
    // 0 the Z panel, 1 the bias panel, and the item pages inside them.
    QWidget* GetMultiPassPanel(int nIndex) const { return m_pMultiPassPanels[static_cast<size_t>(nIndex)]; }
    KzoItemPropertyPageBase* GetMultiPassPage(int nIndex) const;
    // "MPI-Z" and "MPI-Bias" among the layout's children: each embedded page's arrangement.
    void WriteMultiPassLayout(CTXmlWriter& writer);
    void ReadMultiPassLayout(CTXmlReader& reader);

    // --- IKzoScanAreaPage (the item object's queue) ---
    void SetScanSettingsWired(bool bWired) override;
    void OnInitialize() override;
    void OnFinalize() override;
    void EnableScanAreaSizing(bool bEnable) override;
    void UpdatePauseButton() override {}
    void SetXValue(double dValue) override { m_fTipX = static_cast<float>(dValue); }
    void SetYValue(double dValue) override { m_fTipY = static_cast<float>(dValue); }
    void SetZValue(double dValue) override;
    void UpdateScanCount(int) override {}
    void UpdateScanSaveProperty(int) override {}
    void UpdateMPIPages(int32_t nKind) override { EnableMultiPassPanels(nKind); }
    void CreateMultiPassTab(int32_t nKind) override { EnableMultiPassPanels(nKind); }
    void InvokeOnMeasureItemTypeChangeCallBack() override {}
    void OnDriftFailed() override { NotifyDriftSelectionfailed(); }
    void OnDriftStopped() override { SwitchOffDrift(); }
    void UpdateDrift(bool bReference) override { OnDriftUpdate(bReference); }
    void UpdateCumulativeDrift(int nFlags, double dX, double dY) override;

    // --- IScanAreaPage (the window) ---
    void UpdateScanRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSearchRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateRefRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSpecLineData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSpecRegionData(int bFromUser, SSenderInfo* pSender) override;
    void UpdateSpecPoints(int bFromUser, SSenderInfo* pSender) override;
    void UpdateTipPosition(const CTPointF& point, SSenderInfo* pSender) override;
    // The user-interface thread or the tip-drag thread (see the class note).
    void StartMiniScanProcedure(const CTPointF& point, SSenderInfo* pSender) override;
    void StartManipProcExe(float x, float y) override;
    int GetZoomTrackBarValue() override;
    int GetSpecMode() override;
    void SetSpecMode(int nMode, SSenderInfo* pSender) override;
    void SetSpecLocationSpacing(int nMode, int nValue) override;
    void ValidateSpecRectSpaceSelection() override;
    int GetDriftMode() override { return m_nDriftMode; }
    void ChangeDriftMode(int nMode) override;
    void ShowNotification(const std::wstring& strText) override;
    void CheckMouseActionButton(int nAction) override;
    void OnContextMenu(const POINT& screenPoint) override;
    const std::vector<SColorInfo>* GetColorList() override;
    tagSContrast GetContrast() override;
    void SetPage(CKyvPage* pPage, const tagRECT_SIZE& rect, const std::vector<uint16_t>* pPixels) override;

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

    // --- image settings and the Z bar ---
    // The range -r..r and full scale r/2 from the Z range r, and the bar's own settings.
    void UpdateZBarRange();
    // "Set Z Min Max", then the bar's settings to the item.
    void ShowZoomRangeDialog();
    // Reads "ImageSettings" among the children of the layout element the reader stands on.
    void ReadImageSettingsLayout(CTXmlReader& reader);

    // --- scan settings, imaging procedures and saving ---
    static constexpr int kGroupButtonWidth = 70;
    static constexpr int kGroupButtonHeight = 23;
    static constexpr int kGroupButtonPitch = 75;
    static constexpr int kActionButtonCount = 8;
    static constexpr int kUserDefinedPattern = 10;
    static constexpr int kFollowLinesIndex = 11;
    static const wchar_t* const kTipGroupDescription;
    static const wchar_t* const kSettingsFileFilter;
    // Points per line of the points index (above 10: as many as lines) and lines of the index.
    static int PointsPerLine(int nPointsIndex, int nLinesIndex);
    static int LinesPerFrame(int nLinesIndex) { return 1 << (nLinesIndex + 3); }
    // The image-spectroscopy pattern that fits the smaller of the two resolutions.
    static int FitImageSpecPattern(int nPattern, int nPoints, int nLines);
    // The workspaces' kind of a procedure type index (0 to 4).
    static int ExecutionKindOfType(int nTypeIndex);
    // The procedure-space type names a procedure type index lists.
    static std::vector<std::wstring> ProcedureTypeNames(int nTypeIndex);
    // The parameter that keeps the selected procedure of a type index.
    static int32_t ProcedureIndexParam(int nTypeIndex);
    // The default comment as shown (line ends "\r\n") and as stored (no carriage returns).
    static std::wstring CommentShown(const std::wstring& strStored);
    static std::wstring CommentStored(const std::wstring& strShown);
    // The typed file name without the characters a file name cannot hold.
    static std::wstring ValidFileName(const std::wstring& strTyped);
    // Execution kind of action button 0 to 7, and its procedure parameter.
    static int ActionKind(int nButton) { return 5 + nButton; }
    static int32_t ActionParam(int nButton);

    void UpdateScanSettingsItemPropertyControl(int32_t nID);
    void UpdateScanSaveItemPropertyControl(int32_t nID);
    void UpdateHistorySaveItemPropertyControl(int32_t nID);
    // A procedure space was added (0), removed (1), renamed (2) or changed its type (3).
    void UpdateProcedure(CKzoModelDiagram* pModel, int nChange);
    // From the workspaces' state (kind and sender as last heard) and the main form's.
    void UpdateProcExecCtrls();
    void UpdateSAWControls(bool bHardware, bool bFinished);
    void StartImageScan();
    void RestartImageScan();
    void StopImageScan();
    void PauseImageScan();
    void StopAtEndClicked();
    void SaveButtonClicked();
    void ValidateImageSpecModeSelection();
    void OnProcedureTypeChanged(int nIndex);
    void OnProcedureSelected(int nIndex);
    void OnResolutionChanged(bool bLines);
    // A scan settings file ("ScanSetting" holding the item's "Properties"): written whole or not
    // at all, read only under that root; false when nothing was written or read.
    static bool WriteScanSettings(const std::wstring& strPath, CKzoItem& settings);
    static bool ReadScanSettings(const std::wstring& strPath, CKzoItem& settings);
    // The same with the page's scan settings item, the controls refreshed after a read.
    bool WriteScanSettingsFile(const std::wstring& strPath);
    bool ReadScanSettingsFile(const std::wstring& strPath);
    void OnSaveSettingsFile();
    void OnOpenSettingsFile();
    void OnBrowseSaveFolder();
    void OnBrowseOmbrixFolder();
    void CreateProcListGroupButtons();
    void OnGroupButtonClicked(size_t nIndex);
    void OnActionButtonClicked(int nButton);
    // The window as the workspaces' sender of the page's runs.
    void* ExecutionSender() const;

    // --- what the tests look at: scan settings, procedures and saving ---
    QComboBox* GetProcedureTypeCombo() const { return m_pProcType; }
    QComboBox* GetProcedureCombo() const { return m_pProcedure; }
    QComboBox* GetImageSpecPatternCombo() const { return m_pImageSpecPattern; }
    QComboBox* GetPointsCombo() const { return m_pPoints; }
    QComboBox* GetLinesCombo() const { return m_pLines; }
    QRadioButton* GetResolutionModeRadio(int nMode) const { return m_pResolutionMode[nMode & 1]; }
    QComboBox* GetScanSettingsCombo(int32_t nID) const;
    QCheckBox* GetScanSettingsCheck(int32_t nID) const;
    QSpinBox* GetScanCountEdit() const { return m_pScanCount; }
    CompositeEditControl* GetTimePerPixelEdit() const { return m_pTimePerPixel; }
    CompositeEditControl* GetDelayEdit() const { return m_pDelay; }
    QPushButton* GetStartButton() const { return m_pStart; }
    QPushButton* GetRestartButton() const { return m_pRestart; }
    QPushButton* GetStopButton() const { return m_pStop; }
    QPushButton* GetPauseButton() const { return m_pPause; }
    QPushButton* GetStopAtEndButton() const { return m_pStopAtEnd; }
    QPushButton* GetSaveButton() const { return m_pSave; }
    QPushButton* GetSettingsSaveButton() const { return m_pSettingsSave; }
    QPushButton* GetSettingsOpenButton() const { return m_pSettingsOpen; }
    CheckDropDownButton* GetActionButton(int nButton) const { return m_pActions[nButton]; }
    QLineEdit* GetSaveFolderEdit() const { return m_pSaveFolder; }
    QLineEdit* GetFileNameEdit() const { return m_pFileName; }
    QTextEdit* GetCommentEdit() const { return m_pComment; }
    QCheckBox* GetAutoSaveCheck() const { return m_pAutoSave; }
    QPushButton* GetSaveFolderButton() const { return m_pSaveFolderButton; }
    QLineEdit* GetOmbrixFolderEdit() const { return m_pOmbrixFolder; }
    QCheckBox* GetLineByLineCheck() const { return m_pLineByLine; }
    QSpinBox* GetOmbrixLinesEdit() const { return m_pOmbrixLines; }
    QComboBox* GetHistoryModeCombo() const { return m_pHistoryMode; }
    const std::vector<SProcBtn>& GetGroupButtons() const { return m_groupButtons; }
    QWidget* GetGroupButtonPanel() const { return m_pGroupPanel; }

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
    ImageSettings* GetImageSettings() const { return m_pImageSettings; }
    ZbarControl* GetZbar() const { return m_pZbar; }
    bool IsTimerActive() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CListener;
    struct SSettingsContext {
        std::shared_ptr<CPropertyPageHolder> pHolder;
        int nItem = 0;   // 0 scan settings, 1 scan save, 2 history save, else the others
    };
    struct SItemRegistration {
        CKzoItem* pItem = nullptr;
        std::shared_ptr<CPropertyPageHolder> pHolder;   // drops what comes after Dispose
        std::shared_ptr<SSettingsContext> pContext;     // the callback's context
    };

    void BuildControls();
    QWidget* BuildScanAreaTab();
    QWidget* BuildImageSettingsTab();
    QWidget* BuildZbar();
    // The panel's edits onto the window's current image.
    void OnImageContrastChanged(const tagSContrast& contrast);
    void OnImageColorScaleChanged();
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

    // Scan settings, procedures and saving.
    void BuildRunBar(QBoxLayout& layout);
    QWidget* BuildAdvancedTab();
    QWidget* BuildSaveTab();
    QWidget* BuildApproachTab();
    QWidget* BuildDriftTab();
    QWidget* BuildDriftImages(QWidget* pParent);
    void ShowDriftImage(int nIndex, CKyvPage* pPage);
    QWidget* BuildMiniScanTab();
    QWidget* BuildMultiPassTab();
    // The embedded pages of the multi-pass items, made once the item is known.
    void CreateMultiPassPages();
    void FitMultiPassPanels();
    void EnableDriftControls();
    void PushScanPageSettings();
    void FillProcedureCombo();
    // Multi-pass kind 178 from the selected procedure's name, written when it changes.
    void UpdateMultiPassKind();
    void ShowPatternCombos(int nTypeIndex);
    void OnSettingsItemNotify(int nItem, int nCode, int32_t nID, const SSenderInfo& sender);
    void OnScanSettingsEdited(int32_t nID, int32_t nValue);
    void WriteSaveText(int32_t nScanSaveID, int32_t nHistoryID, const std::wstring& strText);
    // The folder the user picked, or empty when the dialog was cancelled.
    std::wstring BrowseSaveItemFolder(int32_t nScanSaveID);
    void FillActionMenus();
    // Writes the item's parameter, making it when the palette has none (the page's own keeping).
    bool StoreInt(CKzoItem* pItem, int32_t nID, int32_t nValue, SSenderInfo* pSender);
    static int IntOf(CKzoItem* pItem, int32_t nID, int nFallback);
    static std::wstring TextOf(CKzoItem* pItem, int32_t nID);
    void SetCheck(QCheckBox& box, bool bOn);
    void SetSpin(QSpinBox& box, int nValue);
    bool IsOwnExecution() const;
    void ResolveGroup(SProcBtn& button);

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
    ImageSettings* m_pImageSettings = nullptr;
    ZbarControl* m_pZbar = nullptr;

    // Page state.
    int m_nMouseAction = 0;
    int m_nSpecMode = 0;   // 0 points, 1 line, 2 region, 3 drift (set by the window or a file)
    int m_nActionBeforeDrift = 0;
    int m_nLinePointIndex = 0;
    int m_nSpacingIndex = 0;
    int m_nSpeedMode = ScanPageModel::kSpeedFixed;
    int m_nDriftMode = 0;
    bool m_bDriftWarningPending = false;
    bool m_bDriftAreaSelection = false;
    bool m_bApplyingDriftArea = false;   // the window's region echo is ignored meanwhile
    QComboBox* m_pDriftMode = nullptr;
    std::array<CompositeEditControl*, 5> m_pDriftEdits{};
    QCheckBox* m_pDriftPrevious = nullptr;
    std::array<QRadioButton*, 2> m_pDriftOffset{};
    std::array<CompositeEditControl*, 2> m_pCumulative{};
    std::array<CompositeEditControl*, 2> m_pDriftArea{};
    std::array<CompositeEditControl*, 2> m_pDriftAreaPixels{};
    std::array<QWidget*, 2> m_pDriftImageWnd{};
    CompositeEditControl* m_pMaxCorrelation = nullptr;

    // Mini scan.
    std::array<CompositeEditControl*, 4> m_pMiniScanEdits{};
    QComboBox* m_pMiniScanResolution = nullptr;
    QComboBox* m_pMiniScanProcedure = nullptr;
    std::vector<CKzoModelDiagram*> m_miniScanModels;   // the combo's, the main form's

    // Multi-pass imaging: the panels are children of the tab, the pages children of the panels.
    QWidget* m_pMultiPassTab = nullptr;
    std::array<QWidget*, 2> m_pMultiPassPanels{};
    std::array<KzoItemPropertyPageBase*, 2> m_pMultiPassPages{};
    int m_nMultiPassMode = -1;   // the channel displays' mode the page last set, -1 none yet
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
    CKzoModelDiagram* m_pMiniScanModel = nullptr;        // under m_threadLock; the main form's

    QComboBox* m_pProcType = nullptr;
    QComboBox* m_pProcedure = nullptr;
    QComboBox* m_pImageSpecPattern = nullptr;
    QComboBox* m_pPoints = nullptr;
    QComboBox* m_pLines = nullptr;
    std::array<QRadioButton*, 2> m_pResolutionMode{};
    std::map<int32_t, QComboBox*> m_settingsCombos;   // scan settings 101, 105, 107, 113, 114, 115
    std::map<int32_t, QCheckBox*> m_settingsChecks;   // scan settings 100, 106, 111
    QSpinBox* m_pScanCount = nullptr;
    CompositeEditControl* m_pTimePerPixel = nullptr;
    CompositeEditControl* m_pDelay = nullptr;
    QPushButton* m_pSettingsSave = nullptr;
    QPushButton* m_pSettingsOpen = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pRestart = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pPause = nullptr;
    QPushButton* m_pStopAtEnd = nullptr;
    QPushButton* m_pSave = nullptr;
    std::array<CheckDropDownButton*, kActionButtonCount> m_pActions{};
    QLineEdit* m_pSaveFolder = nullptr;
    QPushButton* m_pSaveFolderButton = nullptr;
    QLineEdit* m_pFileName = nullptr;
    QTextEdit* m_pComment = nullptr;
    QCheckBox* m_pAutoSave = nullptr;
    QLineEdit* m_pOmbrixFolder = nullptr;
    QPushButton* m_pOmbrixFolderButton = nullptr;
    QCheckBox* m_pLineByLine = nullptr;
    QSpinBox* m_pOmbrixKeep = nullptr;
    QSpinBox* m_pOmbrixLines = nullptr;
    QLineEdit* m_pSaveIndex = nullptr;
    QCheckBox* m_pUseTime = nullptr;
    QComboBox* m_pHistoryMode = nullptr;
    QWidget* m_pGroupPanel = nullptr;
    std::vector<SProcBtn> m_groupButtons;
    std::vector<CKzoModelDiagram*> m_procedureModels;   // the procedure combo's, the main form's
    std::unique_ptr<CProcedureSpaceListener> m_pSpaces;  // the main form's procedure bookkeeping
    std::vector<std::shared_ptr<SAWItemProcGroup>> m_groups;
    int m_nLastKind = 0;              // the kind of the run last heard running, kept once idle
    void* m_pLastObject = nullptr;    // its sender, for identity only
    bool m_bLastFinished = true;
    // The end of the window's own tip move goes to the manipulation once: later refreshes of the
    // controls must not start its armed procedure again.
    bool m_bTipMoveEndTold = false;

    std::vector<SItemRegistration> m_registrations;
    std::shared_ptr<CListener> m_pListener;
    CLWorkspaces::ListenerReference m_listenerReference;
    bool m_bListening = false;
};

}  // namespace App
