#pragma once
// The line settings of a graph window: title, axis labels, their fonts and colours, layout, bars,
// grid and background colours, the averaging mode and the two overlay curves. The static graph
// window uses it in static mode, where OK applies the settings to the window at once.
// User-interface thread only.

#include <string>
#include <vector>

#include "orvane/controls/DialogBody.h"
#include "platform/WinTypes.h"

class CColorButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Copied as a whole; the strings are the record's own.
struct tagSImgLineSettings {
    std::wstring strTitle = L"Image Line";
    LOGFONTW sTitleFont{};
    COLORREF crTitle = 0;
    std::wstring strXLabel = L"Distance";
    std::wstring strYLabel = L"Topography";
    LOGFONTW sLabelFont{};
    COLORREF crLabel = 0;
    int nLayout = 1;        // 1 the first layout radio, otherwise the second
    int nToolBar = 1;
    int nStatusBar = 1;
    int nGrid = 1;
    int nBarGraph = 0;
    COLORREF crGrid = 0xA2A2A2;
    COLORREF crAxis = 0;
    COLORREF crBackground = 0xFFFFFF;
    int nAveragingMode = 0;
    int nFirstOverlay = 0;
    int nSecondOverlay = 0;
};

// The window the settings are for, told on OK in static mode.
class IImgLineSettingsOwner {
public:
    virtual ~IImgLineSettingsOwner() = default;
    virtual void ApplyDisplaySettings(const tagSImgLineSettings& settings) = 0;
};

class CImgLineSettings : public CDialogBody {
public:
    static constexpr int kTemplateId = 6496;
    static constexpr int IDC_TITLE = 7977;
    static constexpr int IDC_X_LABEL = 7978;
    static constexpr int IDC_Y_LABEL = 7979;
    static constexpr int IDC_TITLE_FONT = 7980;
    static constexpr int IDC_LABEL_FONT = 7981;
    static constexpr int IDC_LAYOUT_FIRST = 7982;
    static constexpr int IDC_LAYOUT_SECOND = 7983;
    static constexpr int IDC_TOOL_BAR = 7984;
    static constexpr int IDC_STATUS_BAR = 7985;
    static constexpr int IDC_GRID = 7986;
    static constexpr int IDC_BAR_GRAPH = 8671;
    static constexpr int IDC_GRID_COLOR = 7992;
    static constexpr int IDC_AXIS_COLOR = 7993;
    static constexpr int IDC_BACKGROUND_COLOR = 7994;
    static constexpr int IDC_AVERAGING = 8838;
    static constexpr int IDC_FIRST_OVERLAY = 8582;
    static constexpr int IDC_SECOND_OVERLAY = 8583;
    static constexpr int IDC_FIRST_OVERLAY_LABEL = 8580;
    static constexpr int IDC_SECOND_OVERLAY_LABEL = 8581;
    static constexpr int kTextLimit = 50;

    explicit CImgLineSettings(QWidget* parent = nullptr);
    ~CImgLineSettings() override;

    // Copies the record in and shows it in the controls that exist.
    void SetImageLineSettings(const tagSImgLineSettings& settings);
    const tagSImgLineSettings& GetImageLineSettings() const { return m_sSettings; }
    // Static mode: the static graph window's use, with the owner told on OK.
    void SetStaticMode(BOOL on, IImgLineSettingsOwner* owner = nullptr);
    // The curves the overlay lists offer outside static mode.
    void SetCurveNames(std::vector<std::wstring> names) { m_CurveNames = std::move(names); }

    BOOL OnInitDialog() override;
    void OnTitleFont();
    void OnLabelFont();
    // Outside static mode the overlay lists follow the second layout radio.
    void OnLayoutClicked();
    void OnOK() override;
    BOOL OnHelpInfo(int contextType, int controlId);

    QWidget* GetControl(int id) const;

private:
    void ShowSettings();
    void ApplyMode();

    tagSImgLineSettings m_sSettings;
    BOOL m_bStaticMode = FALSE;
    IImgLineSettingsOwner* m_pOwner = nullptr;   // not owned
    std::vector<std::wstring> m_CurveNames;
    QLineEdit* m_pTitle = nullptr;   // children of the dialog
    QLineEdit* m_pXLabel = nullptr;
    QLineEdit* m_pYLabel = nullptr;
    QRadioButton* m_pLayoutFirst = nullptr;
    QRadioButton* m_pLayoutSecond = nullptr;
    QCheckBox* m_pToolBar = nullptr;
    QCheckBox* m_pStatusBar = nullptr;
    QCheckBox* m_pGrid = nullptr;
    QCheckBox* m_pBarGraph = nullptr;
    CColorButton* m_pGridColor = nullptr;
    CColorButton* m_pAxisColor = nullptr;
    CColorButton* m_pBackgroundColor = nullptr;
    QComboBox* m_pAveraging = nullptr;
    QComboBox* m_pFirstOverlay = nullptr;
    QComboBox* m_pSecondOverlay = nullptr;
    QLabel* m_pFirstOverlayLabel = nullptr;
    QLabel* m_pSecondOverlayLabel = nullptr;
};
