#pragma once
// The dashboard pages of the piezo-motor controller item: the tile with "Kyv Motrak Installed",
// "Config Settings..." and "Open XYZ...", the configuration form's three motor pages (the
// settings of each motor's six directions) and the control form's three move pages (six
// press-and-hold buttons per motor). A motor page changes one field of its motor's record at a
// time and writes the whole record back; the move pages hand their moves and stops to the
// controller's one move worker, which runs them in order.
//
// Threads: the user-interface thread; the moves run on the worker's thread.

#include <array>
#include <functional>
#include <memory>

#include "app/HandlerList.h"
#include "app/HoldButton.h"
#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"
#include "kzo/blocks/KyvMotrakSettings.h"

class CKyvMotrakItem;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace App {

class CKzoPageForm;
class CMotrakMoveWorker;
class CompositeEditControl;

inline constexpr int kMotrakMotorCount = 3;

// The controller item of a page's object, or null.
CKyvMotrakItem* MotrakItemOf(const KzoItemPropertyPageBase& page);

// The settings of one motor.
class KzoMotrakMotorPage : public KzoItemPropertyPageBase {
public:
    static constexpr int kRowCount = tagSKyvMotrakMotor::DIRECTION_COUNT;
    enum EColumn { kAmplitude = 0, kSweepTime = 1, kStepsPerClick = 2, kTimeBetweenSweeps = 3, kColumnCount = 4 };
    static constexpr QSize kSize{565, 225};
    // The label boxes by row.
    static constexpr const char* kLabelBoxNames[kRowCount] = {"textBoxPlusX",    "textBoxMinusX",   "textBoxPlusY",
                                                              "textBoxMinusY",   "textBoxApproach", "textBoxRetract"};

    explicit KzoMotrakMotorPage(QWidget* pParent = nullptr);

    void SetMotorIndex(int nIndex) { m_nMotor = nIndex; }
    int GetMotorIndex() const { return m_nMotor; }
    // Binds the page to the object and fills the controls.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // Every control from the motor's record.
    void UpdateControls();

    // --- settingsChangedEvent: a label, the name or the display flag changed ---
    int AddSettingsChangedHandler(std::function<void()> handler) { return m_settingsChanged.Add(std::move(handler)); }
    void RemoveSettingsChangedHandler(int nKey) { m_settingsChanged.Remove(nKey); }

    // --- What the tests look at ---
    QLineEdit* GetNameBox() const { return m_pName; }
    QLineEdit* GetLabelBox(int nRow) const { return m_labels[static_cast<size_t>(nRow)]; }
    CompositeEditControl* GetEdit(int nRow, EColumn eColumn) const
    {
        return m_edits[static_cast<size_t>(nRow)][static_cast<size_t>(eColumn)];
    }
    // Pair 0 the X rows, 1 the Y rows, 2 Approach and Retract.
    QCheckBox* GetInvertCheck(int nPair) const { return m_inverts[static_cast<size_t>(nPair)]; }
    QCheckBox* GetDisplayCheck() const { return m_pDisplay; }

private:
    void BuildControls();
    // Reads the record, lets change alter it and writes it whole; false without controller.
    bool ChangeRecord(const std::function<void(tagSKyvMotrakMotor&)>& change);
    void OnLabelEdited(QLineEdit& box);
    void OnEdit(int nRow, EColumn eColumn, double dValue);

    int m_nMotor = 0;
    QGroupBox* m_pGroup = nullptr;   // children, owned by the page
    QLineEdit* m_pName = nullptr;
    std::array<QLineEdit*, kRowCount> m_labels{};
    std::array<std::array<CompositeEditControl*, kColumnCount>, kRowCount> m_edits{};
    std::array<QCheckBox*, 3> m_inverts{};
    QCheckBox* m_pDisplay = nullptr;
    CHandlerList<> m_settingsChanged;
};

// The three motor pages, stacked.
class KzoMotrakConfigurePage : public KzoItemPropertyPageBase {
public:
    static constexpr int kMotorTops[kMotrakMotorCount] = {0, 226, 455};
    static constexpr int kMotorHeights[kMotrakMotorCount] = {225, 232, 227};

    explicit KzoMotrakConfigurePage(QWidget* pParent = nullptr);
    // Passes the object to the motor pages and fills them.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    // Raised when one of the motor pages raises it.
    int AddSettingsChangedHandler(std::function<void()> handler) { return m_settingsChanged.Add(std::move(handler)); }
    KzoMotrakMotorPage* GetMotorPage(int nMotor) const { return m_motors[static_cast<size_t>(nMotor)]; }

private:
    std::array<KzoMotrakMotorPage*, kMotrakMotorCount> m_motors{};   // children
    CHandlerList<> m_settingsChanged;
};

// The six move buttons of one motor.
class KzoMotrakMovePage : public KzoItemPropertyPageBase {
public:
    static constexpr QSize kSize{311, 127};

    // The worker is the controller page's and outlives the move page; null moves nothing.
    explicit KzoMotrakMovePage(CMotrakMoveWorker* pWorker, QWidget* pParent = nullptr);
    void SetMotorIndex(int nIndex) { m_nMotor = nIndex; }
    int GetMotorIndex() const { return m_nMotor; }
    // Shown while the record's display flag is set; the motor's name and the six labels.
    void UpdateControls();
    HoldButton* GetButton(int nRow) const { return m_buttons[static_cast<size_t>(nRow)]; }
    QGroupBox* GetGroup() const { return m_pGroup; }

    // What makes the hold buttons' timers of the move pages made from now on; empty for their own.
    using HoldTimerFactory = std::function<std::unique_ptr<IHoldTimer>()>;
    static void SetHoldTimerFactoryForTesting(HoldTimerFactory factory);

private:
    void OnHoldEvent(int nRow, const HoldButtonEventArgs& args);

    CMotrakMoveWorker* m_pWorker;   // not owned
    int m_nMotor = 0;
    QGroupBox* m_pGroup = nullptr;  // children
    std::array<HoldButton*, KzoMotrakMotorPage::kRowCount> m_buttons{};
    std::array<bool, KzoMotrakMotorPage::kRowCount> m_held{};   // a continuous move waits for its stop
};

// The three move pages, top-down.
class KzoMotrakControlPage : public KzoItemPropertyPageBase {
public:
    explicit KzoMotrakControlPage(CMotrakMoveWorker* pWorker, QWidget* pParent = nullptr);
    // Passes the object to the move pages and refreshes each.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    void UpdateControls();
    KzoMotrakMovePage* GetMovePage(int nMotor) const { return m_moves[static_cast<size_t>(nMotor)]; }

private:
    std::array<KzoMotrakMovePage*, kMotrakMotorCount> m_moves{};   // children
};

// The tile: the installed check and the buttons that open the two forms.
class KzoMotrakPropertyPage : public KzoItemPropertyPageBase {
public:
    static constexpr QSize kSize{144, 90};
    static constexpr QSize kConfigureFormSize{580, 702};
    static constexpr QSize kControlFormSize{329, 416};
    static constexpr QPoint kFormPosition{3, 3};

    explicit KzoMotrakPropertyPage(QWidget* pParent = nullptr);
    // Ends the worker after what it still has to run.
    ~KzoMotrakPropertyPage() override;

    // Binds the page, registers for the object's notifications, fills the check and starts the
    // controller's move worker.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    void CloseChildForms();

    void OpenConfiguration();
    void OpenControl();

    QCheckBox* GetInstalledCheck() const { return m_pInstalled; }
    QPushButton* GetConfigButton() const { return m_pConfig; }
    QPushButton* GetOpenButton() const { return m_pOpen; }
    CKzoPageForm* GetConfigureForm() const { return m_pConfigureForm.get(); }
    CKzoPageForm* GetControlForm() const { return m_pControlForm.get(); }
    KzoMotrakConfigurePage* GetConfigurePage() const { return m_pConfigurePage; }
    KzoMotrakControlPage* GetControlPage() const { return m_pControlPage; }
    CMotrakMoveWorker* GetWorker() const { return m_pWorker.get(); }

private:
    void OnInstalledToggled(bool bInstalled);

    QCheckBox* m_pInstalled = nullptr;   // children
    QPushButton* m_pConfig = nullptr;
    QPushButton* m_pOpen = nullptr;
    std::unique_ptr<CMotrakMoveWorker> m_pWorker;
    std::unique_ptr<CKzoPageForm> m_pConfigureForm;
    std::unique_ptr<CKzoPageForm> m_pControlForm;
    KzoMotrakConfigurePage* m_pConfigurePage = nullptr;   // the forms' children
    KzoMotrakControlPage* m_pControlPage = nullptr;
};

// The dashboard page of the controller kind: one property page, and the item object's page.
class KzoMotrakSettingsPage : public KzoItemPropertyPageBase, public IKzoMotrakPage {
public:
    explicit KzoMotrakSettingsPage(int nPosition, QWidget* pParent = nullptr);
    ~KzoMotrakSettingsPage() override;

    void CreatePropetyPage(CKzoItemObject* pObject) override;
    void CloseChildForms() override;
    KzoMotrakPropertyPage* GetPropertyPage() const { return m_pProperty; }

    // Makes the page of the controller kind for the page choice.
    static void Register();

private:
    KzoMotrakPropertyPage* m_pProperty = nullptr;   // child
};

}  // namespace App
