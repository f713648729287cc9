#pragma once
// The dashboard tile of the position-sensitive detector's alignment item: the laser spot as a red
// dot in the normal-force/lateral-force plane, the total signal as a bar, the quadrant values in
// the plane's corners, five value rows, the peak and drive amplitudes of the connected
// spectroscopy settings, "Frequency Sweep" and the "AFM Procedures" group, and the window size.
//
// Threads: the quadrant setters may come from any thread (the values are atomic); everything
// else, the 250 ms timer and the painting on the user-interface thread.

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QTimer>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/SAWItemProcGroupRecords.h"
#include "kzo/model/KzoTypes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace App {

class CKzoModelDiagram;
class CProcedureSpaceListener;
class SAWItemProcGroupForm;

class KzoPsdAlignmentWindow : public KzoItemPropertyPageBase, public IKzoPsdAlignmentWindow {
public:
    static constexpr int kTimerMs = 250;
    static constexpr QSize kBaseSize{380, 760};   // the client size the scales start from
    enum EWindowSize { kMaximum = 0, kLarge = 1, kNormal = 2, kSmall = 3 };
    enum ERow { kTotalRow = 0, kNormalRow = 1, kLateralRow = 2, kPeakRow = 3, kDriveRow = 4, kRowCount = 5 };
    static constexpr const wchar_t* kGroupName = L"AFM Procedure";
    static constexpr const wchar_t* kGroupButton = L"AFM Procedures";
    static constexpr const wchar_t* kBelowThreshold = L"The Total Signal is below Threshold.";
    static constexpr const wchar_t* kAboveRange = L"The Signal is above the Range.";
    static constexpr const wchar_t* kNoValue = L"0.00 V";

    explicit KzoPsdAlignmentWindow(int nPosition = kDashboardLocation, QWidget* pParent = nullptr);
    // Closes the group forms.
    ~KzoPsdAlignmentWindow() override;

    // --- What the item object tells ---
    void SetA1Value(double dValue) override { m_dA1 = dValue; }
    void SetA2Value(double dValue) override { m_dA2 = dValue; }
    void SetB1Value(double dValue) override { m_dB1 = dValue; }
    void SetB2Value(double dValue) override { m_dB2 = dValue; }
    void SetUnit(const std::wstring& strUnit) override { m_strUnit = strUnit; }
    void OnInitialize() override;
    void OnFinalize() override;
    void SetLabel(int nNumber, const std::wstring& strLabel) override;
    void UpdatePeakAmplitude() override;
    void UpdateDriveAmplitude() override;
    // The label of the quadrant pin of that type (815 A1, 817 A2, 819 B1, 821 B2).
    void SetPinLabel(EKzoPinType eType, const std::wstring& strLabel);
    // X and Y span -r … r, the total 0 … 4r.
    void SetXAndYRange(double dRange);
    void SetPSDThreshold(double dThreshold) { m_dThreshold = dThreshold; }
    void SetHolderPointer(QWidget* pHolder) { m_pHolder = pHolder; }

    // Binds the page, reads 100 to 102, finds the procedure group and fills the amplitudes.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    using KzoItemPropertyPageBase::UpdateProcedure;
    // The main form's procedure bookkeeping (index -1: nothing to do; change 1 removed, 2 renamed).
    void UpdateProcedure(CKzoModelDiagram* pDiagram, int nIndex, int nChange);

    // One timer tick: the derived values and texts, then a repaint.
    void UpdateValues();
    // What the size combo does: 101 written, the page rescaled.
    void SetWindowSize(int nChoice);
    void OpenFrequencySweep();
    void OpenProcedureGroup();

    // The value in the display format: three decimals, the SI prefix and the unit.
    static std::wstring FormatValue(double dValue, const std::wstring& strUnit);

    // --- What the tests look at ---
    double GetX() const { return m_dX; }
    double GetY() const { return m_dY; }
    double GetTotal() const { return m_dTotal; }
    bool IsBelowThreshold() const { return m_bBelowThreshold; }
    double GetScale() const { return m_dScale; }
    QRect PlaneRect() const { return m_plane; }
    QRectF InnerRect() const;
    QRect BarRect() const { return m_bar; }
    // Where the dot is drawn now; none while a text takes its place.
    std::optional<QPointF> DotCentre() const;
    // The text that takes the dot's place, or empty.
    std::wstring SpotText() const;
    std::wstring GetCornerText(int nNumber) const { return m_cornerTexts[static_cast<size_t>(nNumber)]; }
    std::wstring GetDisplayLabel(int nNumber) const { return m_displayLabels[static_cast<size_t>(nNumber)]; }
    QLabel* GetValueLabel(ERow eRow) const { return m_values[static_cast<size_t>(eRow)]; }
    QComboBox* GetSizeCombo() const { return m_pSize; }
    QPushButton* GetSweepButton() const { return m_pSweep; }
    QPushButton* GetGroupButton() const { return m_pGroupButton; }
    SAWItemProcGroupForm* GetGroupForm() const;
    const std::shared_ptr<SAWItemProcGroup>& GetGroup() const { return m_pGroup; }
    QTimer& GetTimer() { return m_timer; }

    static void Register();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void BuildControls();
    void Layout();
    void ApplyFonts();
    void UpdateDisplayLabels();
    void LoadProcedureGroup();
    // The group's procedures and window back into the item object's record, which it saves.
    void SyncGroupToObject();
    void UpdateAmplitude(int32_t nID, ERow eRow);
    void DrawTitles(QPainter& painter) const;

    std::atomic<double> m_dA1{0.0};
    std::atomic<double> m_dA2{0.0};
    std::atomic<double> m_dB1{0.0};
    std::atomic<double> m_dB2{0.0};
    std::wstring m_strUnit = L"V";
    double m_dX = 0.0;
    double m_dY = 0.0;
    double m_dTotal = 0.0;
    double m_dXMin = -10.0;
    double m_dXMax = 10.0;
    double m_dYMin = -10.0;
    double m_dYMax = 10.0;
    double m_dTMin = -10.0;
    double m_dTMax = 10.0;
    double m_dThreshold = 0.0;
    bool m_bBelowThreshold = false;
    double m_dScale = 1.0;
    int m_nFontSize = 10;
    int m_nLabelBuffer = 20;
    std::array<std::wstring, 4> m_labels;
    std::array<std::wstring, 4> m_displayLabels;
    std::array<std::wstring, 4> m_cornerTexts;
    QRect m_plane;
    QRect m_bar;
    QWidget* m_pHolder = nullptr;   // the dashboard's, not owned

    QPushButton* m_pSweep = nullptr;   // children
    QPushButton* m_pGroupButton = nullptr;
    QGroupBox* m_pValueGroup = nullptr;
    std::array<QLabel*, kRowCount> m_rowLabels{};
    std::array<QLabel*, kRowCount> m_values{};
    QComboBox* m_pSize = nullptr;
    QTimer m_timer;

    std::shared_ptr<SAWItemProcGroup> m_pGroup;   // shared with the group's form
    SProcBtn m_procButton;
    std::unique_ptr<CProcedureSpaceListener> m_pSpaces;   // the main form's procedure bookkeeping
};

}  // namespace App
