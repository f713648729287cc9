/*
 * Builds the property pages for a three-axis piezo motor item: a tile with its installed switch, a
 * form for the motor records and a form of hold buttons. Edits go from a control through
 * ChangeRecord into the item, and UpdateControls brings them back. Changes to names, labels and
 * display flags are also announced, so that an open control form redraws. Button events travel
 * through MotrakMoveRequestOf to the one CMotrakMoveWorker, which the tile page owns.
 * SetUpdatingControls marks the times when code fills the controls, and the handlers then leave
 * the item alone.
 */
#include "app/MotrakPages.h"

#include <cmath>
#include <utility>

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoPageForm.h"
#include "app/MotrakMoveWorker.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"

namespace App {

namespace {

// The edit columns of a motor page: unit, limits, step, decimals, initial value.
struct SEditColumn {
    const char* pszHeader;
    const wchar_t* pszUnit;
    double dMinimum;
    double dMaximum;
    double dIncrement;
    int nDecimals;
    double dInitial;
};
// The order must match EColumn, because the index into this table is cast to that type for the
// handlers and for FieldOf.
constexpr SEditColumn kColumns[KzoMotrakMotorPage::kColumnCount] = {
    {"Amplitude", L"V", 10.0, 400.0, 1.0, 0, 200.0},
    {"Sweep Time", L"s", 0.00025, 1.0, 0.001, 3, 0.001},
    {"Steps per Click", L"", 1.0, 1000.0, 1.0, 0, 1.0},
    {"Time between Sweeps", L"s", 0.0, 0.5, 0.001, 3, 0.001},
};

// The reading counterpart of the switch in OnEdit; a new column needs a case in both, or it falls
// to the time between sweeps.
double FieldOf(const tagSMotorParams& params, int nColumn)
{
    switch (nColumn) {
    case KzoMotrakMotorPage::kAmplitude:
        return params.m_fAmplitude;
    case KzoMotrakMotorPage::kSweepTime:
        return params.m_fSweepTime;
    case KzoMotrakMotorPage::kStepsPerClick:
        return params.m_nSteps;
    default:
        return params.m_fTimeBetweenSweeps;
    }
}

QString Text(const std::wstring& strText) { return QString::fromStdWString(strText); }

// A static inside a function exists from its first use, whatever the order in which static objects
// are built. An empty factory means that the buttons are handed a null timer.
KzoMotrakMovePage::HoldTimerFactory& HoldTimers()
{
    static KzoMotrakMovePage::HoldTimerFactory factory;
    return factory;
}

}  // namespace

// Null when the page has no item yet or one of another kind, so callers test the result before
// they use it.
CKyvMotrakItem* MotrakItemOf(const KzoItemPropertyPageBase& page)
{
    return dynamic_cast<CKyvMotrakItem*>(page.GetKzoItem());
}

// --- KzoMotrakMotorPage ---

KzoMotrakMotorPage::KzoMotrakMotorPage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    BuildControls();
    setFixedSize(kSize);
}

void KzoMotrakMotorPage::BuildControls()
{
    auto* const pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(2, 2, 2, 2);
    m_pGroup = new QGroupBox(this);
    pOuter->addWidget(m_pGroup);
    auto* const pGrid = new QGridLayout(m_pGroup);
    pGrid->setContentsMargins(6, 4, 6, 4);
    pGrid->setHorizontalSpacing(6);
    pGrid->setVerticalSpacing(1);

    pGrid->addWidget(new QLabel(QStringLiteral("Motor Name"), m_pGroup), 0, 0);
    m_pName = new QLineEdit(m_pGroup);
    m_pName->setObjectName(QStringLiteral("textBoxMotorName"));
    pGrid->addWidget(m_pName, 0, 1, 1, 2);
    // Runs on Return or loss of focus, not on each key, so a half-typed name is not stored.
    connect(m_pName, &QLineEdit::editingFinished, this, [this] {
        if (IsUpdatingControls())
            return;
        const std::wstring strName = m_pName->text().toStdWString();
        // Announced only if a record was really written; without an item ChangeRecord returns
        // false.
        if (ChangeRecord([&](tagSKyvMotrakMotor& motor) { motor.m_strName = strName; }))
            m_settingsChanged.Raise();
    });
    m_pDisplay = new QCheckBox(QStringLiteral("Display On Control Dialog"), m_pGroup);
    m_pDisplay->setObjectName(QStringLiteral("checkBoxDisplay"));
    pGrid->addWidget(m_pDisplay, 0, 3, 1, 3, Qt::AlignRight);
    connect(m_pDisplay, &QCheckBox::toggled, this, [this](bool bOn) {
        if (IsUpdatingControls())
            return;
        if (ChangeRecord([bOn](tagSKyvMotrakMotor& motor) { motor.m_bEnabled = bOn ? 1 : 0; }))
            m_settingsChanged.Raise();
    });

    pGrid->addWidget(new QLabel(QStringLiteral("Direction"), m_pGroup), 1, 0);
    for (int nColumn = 0; nColumn < kColumnCount; ++nColumn)
        pGrid->addWidget(new QLabel(QString::fromLatin1(kColumns[nColumn].pszHeader), m_pGroup), 1, nColumn + 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Invert"), m_pGroup), 1, kColumnCount + 1);

    for (int nRow = 0; nRow < kRowCount; ++nRow) {
        auto* const pLabel = new QLineEdit(m_pGroup);
        pLabel->setObjectName(QString::fromLatin1(kLabelBoxNames[nRow]));
        pLabel->setMaximumWidth(90);
        // Kept by row so that UpdateControls can fill each box from the parameter set with the
        // same index.
        m_labels[static_cast<size_t>(nRow)] = pLabel;
        pGrid->addWidget(pLabel, nRow + 2, 0);
        connect(pLabel, &QLineEdit::editingFinished, this, [this, pLabel] { OnLabelEdited(*pLabel); });
        for (int nColumn = 0; nColumn < kColumnCount; ++nColumn) {
            const SEditColumn& column = kColumns[nColumn];
            auto* const pEdit = new CompositeEditControl(m_pGroup);
            pEdit->SetUnit(column.pszUnit);
            pEdit->SetDecimals(column.nDecimals);
            pEdit->SetMinMax(column.dMinimum, column.dMaximum);
            pEdit->SetIncrement(column.dIncrement);
            // The start value is set before the handler is attached, so building the page does not
            // count as an edit.
            pEdit->SetValue(column.dInitial);
            m_edits[static_cast<size_t>(nRow)][static_cast<size_t>(nColumn)] = pEdit;
            pGrid->addWidget(pEdit, nRow + 2, nColumn + 1);
            // Row and column are captured by value; the loop variables are gone by the time the
            // handler runs.
            pEdit->AddValueChangedHandler([this, nRow, nColumn](CompositeEditControl&, double dValue) {
                OnEdit(nRow, static_cast<EColumn>(nColumn), dValue);
            });
        }
    }
    // One invert check per pair of rows.
    for (int nPair = 0; nPair < 3; ++nPair) {
        auto* const pCheck = new QCheckBox(m_pGroup);
        pCheck->setObjectName(QStringLiteral("checkBoxInvert%1").arg(nPair));
        m_inverts[static_cast<size_t>(nPair)] = pCheck;
        // Each check spans the two grid rows of its pair: pair 1 starts at grid row 4 and covers
        // motor rows 2 and 3.
        pGrid->addWidget(pCheck, 2 + 2 * nPair, kColumnCount + 1, 2, 1, Qt::AlignCenter);
        connect(pCheck, &QCheckBox::toggled, this, [this, nPair](bool bOn) {
            if (IsUpdatingControls())
                return;
            // Both directions of an axis get the same flag, and UpdateControls relies on that when
            // it reads only the first of the two.
            ChangeRecord([nPair, bOn](tagSKyvMotrakMotor& motor) {
                motor.m_Params[2 * nPair].m_bInverted = bOn ? 1 : 0;
                motor.m_Params[2 * nPair + 1].m_bInverted = bOn ? 1 : 0;
            });
        });
    }
}

// The motor index must be set before this call, as both the title and the record that is loaded
// depend on it. Index 0 is shown as "Motor 1".
void KzoMotrakMotorPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetItemObject(pObject);
    m_pGroup->setTitle(QStringLiteral("Motor %1").arg(m_nMotor + 1));
    UpdateControls();
}

// Reads the whole record, lets the caller change its part and writes the whole back. Starting from
// the item's current record, not from the controls, keeps fields that this edit does not touch.
// Returns false if there is no item to write to.
bool KzoMotrakMotorPage::ChangeRecord(const std::function<void(tagSKyvMotrakMotor&)>& change)
{
    CKyvMotrakItem* pItem = MotrakItemOf(*this);
    if (pItem == nullptr)
        return false;
    tagSKyvMotrakMotor motor;
    pItem->GetKyvMotrakPRMSettings(motor, m_nMotor);
    change(motor);
    pItem->SetKyvMotrakPRMSettings(motor, m_nMotor);
    return true;
}

void KzoMotrakMotorPage::OnLabelEdited(QLineEdit& box)
{
    if (IsUpdatingControls())
        return;
    // The row by the box's name.
    const QByteArray name = box.objectName().toLatin1();
    // The same table gave the boxes their names in BuildControls, so the names have to differ from
    // row to row; the first match wins.
    for (int nRow = 0; nRow < kRowCount; ++nRow) {
        if (name != kLabelBoxNames[nRow])
            continue;
        const std::wstring strLabel = box.text().toStdWString();
        if (ChangeRecord([&](tagSKyvMotrakMotor& motor) { motor.m_Params[nRow].m_strLabel = strLabel; }))
            m_settingsChanged.Raise();
        return;
    }
}

void KzoMotrakMotorPage::OnEdit(int nRow, EColumn eColumn, double dValue)
{
    if (IsUpdatingControls())
        return;
    // Nothing is announced here, because the control form shows no numbers. A move picks up the
    // new step count when it runs.
    ChangeRecord([nRow, eColumn, dValue](tagSKyvMotrakMotor& motor) {
        tagSMotorParams& params = motor.m_Params[nRow];
        switch (eColumn) {
        case kAmplitude:
            params.m_fAmplitude = static_cast<float>(dValue);
            break;
        case kSweepTime:
            params.m_fSweepTime = static_cast<float>(dValue);
            break;
        case kStepsPerClick:
            // Cuts towards zero, so 3.7 stores 3 steps.
            params.m_nSteps = static_cast<int32_t>(std::trunc(dValue));
            break;
        default:
            params.m_fTimeBetweenSweeps = static_cast<float>(dValue);
            break;
        }
    });
}

// Loads one fresh copy of the record into all controls. It does nothing without an item, so the
// initial values stay visible.
void KzoMotrakMotorPage::UpdateControls()
{
    CKyvMotrakItem* pItem = MotrakItemOf(*this);
    if (pItem == nullptr)
        return;
    tagSKyvMotrakMotor motor;
    pItem->GetKyvMotrakPRMSettings(motor, m_nMotor);
    // Setting a control fires its change handler. Without this mark each control would write its
    // value straight back into the item while the others still showed old ones.
    SetUpdatingControls(true);
    m_pName->setText(Text(motor.m_strName));
    m_pDisplay->setChecked(motor.m_bEnabled != 0);
    for (int nRow = 0; nRow < kRowCount; ++nRow) {
        const tagSMotorParams& params = motor.m_Params[nRow];
        m_labels[static_cast<size_t>(nRow)]->setText(Text(params.m_strLabel));
        for (int nColumn = 0; nColumn < kColumnCount; ++nColumn)
            GetEdit(nRow, static_cast<EColumn>(nColumn))->SetValue(FieldOf(params, nColumn));
    }
    // The pair's state is read from its first row, 0, 2 or 4.
    for (int nPair = 0; nPair < 3; ++nPair)
        m_inverts[static_cast<size_t>(nPair)]->setChecked(motor.m_Params[2 * nPair].m_bInverted != 0);
    SetUpdatingControls(false);
}

// --- KzoMotrakConfigurePage ---

KzoMotrakConfigurePage::KzoMotrakConfigurePage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    for (int nMotor = 0; nMotor < kMotrakMotorCount; ++nMotor) {
        auto* const pPage = new KzoMotrakMotorPage(this);
        // Set here so that the index is in place before CreatePropetyPage loads the record.
        pPage->SetMotorIndex(nMotor);
        // Replaces the fixed size the motor page gave itself; the heights differ by motor and the
        // pages are placed by hand, without a layout.
        pPage->setFixedSize(KzoMotrakMotorPage::kSize.width(), kMotorHeights[nMotor]);
        pPage->move(0, kMotorTops[nMotor]);
        // Passes an announcement from any motor page on, so that a listener needs to register only
        // with this page.
        pPage->AddSettingsChangedHandler([this] { m_settingsChanged.Raise(); });
        m_motors[static_cast<size_t>(nMotor)] = pPage;
    }
    // The height is the last page's top plus its own height, so the tops must ascend with the
    // motor index.
    setFixedSize(KzoMotrakMotorPage::kSize.width(), kMotorTops[kMotrakMotorCount - 1] + kMotorHeights[kMotrakMotorCount - 1]);
}

void KzoMotrakConfigurePage::CreatePropetyPage(CKzoItemObject* pObject)
{
    // This page keeps the object as well, but the records are read and written by the motor pages.
    SetItemObject(pObject);
    for (KzoMotrakMotorPage* pPage : m_motors)
        pPage->CreatePropetyPage(pObject);
}

// --- KzoMotrakMovePage ---

KzoMotrakMovePage::KzoMotrakMovePage(CMotrakMoveWorker* pWorker, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent), m_pWorker(pWorker)
{
    setFixedSize(kSize);
    auto* const pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(2, 2, 2, 2);
    m_pGroup = new QGroupBox(QStringLiteral("Motor"), this);
    pOuter->addWidget(m_pGroup);
    auto* const pGrid = new QGridLayout(m_pGroup);
    pGrid->setContentsMargins(8, 6, 8, 6);
    static constexpr const char* kDefaults[KzoMotrakMotorPage::kRowCount] = {"+ X", "- X", "+ Y",
                                                                             "- Y", "Approach", "Retract"};
    for (int nRow = 0; nRow < KzoMotrakMotorPage::kRowCount; ++nRow) {
        // The factory is asked once per button during construction, so setting another one affects
        // only pages built later.
        auto* const pButton = new HoldButton(m_pGroup, HoldTimers() ? HoldTimers()() : nullptr);
        // Placeholder texts until UpdateControls puts in the labels from the motor's record.
        pButton->setText(QString::fromLatin1(kDefaults[nRow]));
        pButton->setObjectName(QStringLiteral("buttonMove%1").arg(nRow));
        pButton->setMinimumHeight(26);
        pButton->AddHoldHandler([this, nRow](HoldButton&, const HoldButtonEventArgs& args) { OnHoldEvent(nRow, args); });
        m_buttons[static_cast<size_t>(nRow)] = pButton;
        pGrid->addWidget(pButton, nRow / 2, nRow % 2);
    }
}

void KzoMotrakMovePage::SetHoldTimerFactoryForTesting(HoldTimerFactory factory) { HoldTimers() = std::move(factory); }

void KzoMotrakMovePage::OnHoldEvent(int nRow, const HoldButtonEventArgs& args)
{
    // The button also reports the idle state after a click and on every loss of focus: only the
    // end of a hold stops, so that a click's finite move is not cut short.
    bool& bHeld = m_held[static_cast<size_t>(nRow)];
    // The exchange clears the mark as it reads it, so one hold yields one stop: held, idle, idle
    // posts a continuous move, then a stop, then nothing. A click sets no mark, and its following
    // idle report is dropped.
    if (args.nState == HoldButton::kIdle && !std::exchange(bHeld, false))
        return;
    if (args.nState == HoldButton::kHeld)
        bHeld = true;
    // Without a worker the press has no effect. Otherwise the request is only queued, so the
    // window stays responsive while the motor runs.
    if (m_pWorker != nullptr)
        m_pWorker->Post(MotrakMoveRequestOf(m_nMotor, nRow, args.nState));
}

void KzoMotrakMovePage::UpdateControls()
{
    CKyvMotrakItem* pItem = MotrakItemOf(*this);
    if (pItem == nullptr)
        return;
    tagSKyvMotrakMotor motor;
    pItem->GetKyvMotrakPRMSettings(motor, m_nMotor);
    setVisible(motor.m_bEnabled != 0);
    // Any value but 0 shows the page, but only exactly 1 lets its buttons be used. The display
    // check box writes just 0 or 1.
    setEnabled(motor.m_bEnabled == 1);
    m_pGroup->setTitle(Text(motor.m_strName));
    for (int nRow = 0; nRow < KzoMotrakMotorPage::kRowCount; ++nRow)
        m_buttons[static_cast<size_t>(nRow)]->setText(Text(motor.m_Params[nRow].m_strLabel));
}

// --- KzoMotrakControlPage ---

KzoMotrakControlPage::KzoMotrakControlPage(CMotrakMoveWorker* pWorker, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent)
{
    auto* const pFlow = new QVBoxLayout(this);
    pFlow->setContentsMargins(4, 4, 4, 4);
    pFlow->setSpacing(4);
    for (int nMotor = 0; nMotor < kMotrakMotorCount; ++nMotor) {
        // The move pages share one worker, so requests for different motors also run in the order
        // the buttons were pressed.
        auto* const pPage = new KzoMotrakMovePage(pWorker, this);
        pPage->SetMotorIndex(nMotor);
        m_moves[static_cast<size_t>(nMotor)] = pPage;
        pFlow->addWidget(pPage);
    }
    // Takes up the spare height, so that the visible pages stay together at the top.
    pFlow->addStretch(1);
}

void KzoMotrakControlPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    // The move pages need the object before UpdateControls runs, since each reads its own record
    // through it.
    SetItemObject(pObject);
    for (KzoMotrakMovePage* pPage : m_moves)
        pPage->SetItemObject(pObject);
    UpdateControls();
}

void KzoMotrakControlPage::UpdateControls()
{
    for (KzoMotrakMovePage* pPage : m_moves)
        pPage->UpdateControls();
    // A page hidden now leaves no gap in the flow.
    layout()->activate();
}

// --- KzoMotrakPropertyPage ---

KzoMotrakPropertyPage::KzoMotrakPropertyPage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    setFixedSize(kSize);
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(3, 6, 3, 6);
    m_pInstalled = new QCheckBox(QStringLiteral("Kyv Motrak Installed"), this);
    // The tile is narrow: the check's text shrinks until it fits whole.
    QFont font = m_pInstalled->font();
    // Goes down in half points and stops at 6, even if the text is still too wide. A font sized in
    // pixels reports -1 points and is left alone.
    while (m_pInstalled->sizeHint().width() > kSize.width() - 6 && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        m_pInstalled->setFont(font);
    }
    m_pConfig = new QPushButton(QStringLiteral("Config Settings..."), this);
    m_pOpen = new QPushButton(QStringLiteral("Open XYZ..."), this);
    pLayout->addWidget(m_pInstalled);
    pLayout->addWidget(m_pConfig);
    pLayout->addWidget(m_pOpen);
    connect(m_pInstalled, &QCheckBox::toggled, this, [this](bool bOn) { OnInstalledToggled(bOn); });
    connect(m_pConfig, &QPushButton::clicked, this, [this] { OpenConfiguration(); });
    connect(m_pOpen, &QPushButton::clicked, this, [this] { OpenControl(); });
}

KzoMotrakPropertyPage::~KzoMotrakPropertyPage()
{
    // The move pages post to the worker: they go first, then the worker runs what is queued.
    CloseChildForms();
    // Blocks until the queued requests have run and a continuous move has returned, so the item
    // must still exist at this point.
    m_pWorker.reset();
    Dispose();
}

// Connects the tile to its item and shows the stored installed state. It has to run before
// OpenControl, which hands the worker to the buttons as it builds them.
void KzoMotrakPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetPagePtr(pObject);
    CKyvMotrakItem* pItem = MotrakItemOf(*this);
    // Made once, at the first call that finds an item; later calls keep the same worker, because
    // open move pages hold a plain pointer to it.
    if (pItem != nullptr && !m_pWorker)
        m_pWorker = std::make_unique<CMotrakMoveWorker>(*pItem);
    if (pItem == nullptr)
        return;
    SKyvMotrak settings;
    pItem->GetKyvMotrak(settings);
    SetUpdatingControls(true);
    m_pInstalled->setChecked(settings.m_bInstalled != 0);
    SetUpdatingControls(false);
}

// Stores the switch in two places: in the settings record, changing only that field of a fresh
// copy, and as an item property that carries this page as its sender.
void KzoMotrakPropertyPage::OnInstalledToggled(bool bInstalled)
{
    CKyvMotrakItem* pItem = MotrakItemOf(*this);
    if (IsUpdatingControls() || pItem == nullptr)
        return;
    SKyvMotrak settings;
    pItem->GetKyvMotrak(settings);
    settings.m_bInstalled = bInstalled ? 1 : 0;
    pItem->SetKyvMotrak(settings);
    SSenderInfo sender = GetSender();
    pItem->SetBoolPropertyValue(KzoParams::KyvMotrak::kInstalled, bInstalled, &sender, true);
}

int KzoMotrakPropertyPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                 const SSenderInfo& sender)
{
    // A 0 from the base class ends the handling here and is passed on to the caller.
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    if (nIdentifier == KzoParams::KyvMotrak::kInstalled) {
        // The item has just reported this value; without the mark the toggled signal would write
        // it back and start another report.
        SetUpdatingControls(true);
        m_pInstalled->setChecked(param.m_vtValue.GetValue<bool>());
        SetUpdatingControls(false);
    }
    return 1;
}

void KzoMotrakPropertyPage::OpenConfiguration()
{
    // The form is built at the first opening and then reused, so it keeps its contents and the
    // place the user moved it to.
    if (!m_pConfigureForm) {
        m_pConfigurePage = new KzoMotrakConfigurePage;
        m_pConfigurePage->CreatePropetyPage(GetItemObject());
        // A changed label, name or display flag shows on the control form at once.
        m_pConfigurePage->AddSettingsChangedHandler([this] {
            // The control form may not have been opened yet, or may already be closing.
            if (m_pControlPage != nullptr)
                m_pControlPage->UpdateControls();
        });
        m_pConfigureForm = std::make_unique<CKzoPageForm>(QStringLiteral("Motrak Configuration Settings"),
                                                          m_pConfigurePage, kConfigureFormSize, this);
        m_pConfigureForm->move(kFormPosition);
    }
    m_pConfigureForm->ShowInFront();
}

// Built once like the configuration form. The page keeps the worker pointer it is given here, so
// the form has to be gone before the worker is.
void KzoMotrakPropertyPage::OpenControl()
{
    if (!m_pControlForm) {
        m_pControlPage = new KzoMotrakControlPage(m_pWorker.get());
        m_pControlPage->CreatePropetyPage(GetItemObject());
        m_pControlForm = std::make_unique<CKzoPageForm>(QStringLiteral("Kyv Motrak Control"), m_pControlPage,
                                                        kControlFormSize, this);
        m_pControlForm->move(kFormPosition);
    }
    m_pControlForm->ShowInFront();
}

void KzoMotrakPropertyPage::CloseChildForms()
{
    // The pointers are cleared before the forms go, so an announcement raised while the
    // configuration form closes cannot reach a control page that is being destroyed. The next
    // opening builds both form and page anew.
    m_pConfigurePage = nullptr;
    m_pControlPage = nullptr;
    m_pConfigureForm.reset();
    m_pControlForm.reset();
}

// --- KzoMotrakSettingsPage ---

KzoMotrakSettingsPage::KzoMotrakSettingsPage(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pProperty = new KzoMotrakPropertyPage(this);
    pLayout->addWidget(m_pProperty);
    setFixedSize(KzoMotrakPropertyPage::kSize);
}

KzoMotrakSettingsPage::~KzoMotrakSettingsPage()
{
    // The object's pointer is cleared only if it still names this page; another page may have
    // registered since, and its entry must stay.
    if (auto* pObject = dynamic_cast<CKzoMotrakItemObject*>(GetItemObject());
        pObject != nullptr && pObject->GetMotrakPage() == this)
        pObject->SetMotrakPage(nullptr);
    Dispose();
}

// Hands the object to the tile inside, then registers this page with it so that the object can
// find the page. The destructor undoes that registration.
void KzoMotrakSettingsPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetItemObject(pObject);
    m_pProperty->CreatePropetyPage(pObject);
    if (auto* pMotrak = dynamic_cast<CKzoMotrakItemObject*>(pObject))
        pMotrak->SetMotrakPage(this);
}

// Closes only the two forms; the tile and its worker stay, so requests already queued still run.
void KzoMotrakSettingsPage::CloseChildForms() { m_pProperty->CloseChildForms(); }

// Ties this page class to the item kind; it has to be called before a page for that kind is looked
// up.
void KzoMotrakSettingsPage::Register()
{
    KzoItemPropertyPage::RegisterPageClass<KzoMotrakSettingsPage>(kItemKyvMotrak);
}

}  // namespace App
