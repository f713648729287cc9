/*
 * Builds the scan-area property page and keeps its controls, the drawing window and the model item
 * in step. User edits go from a control's handler to an Update method with first argument 1. Model
 * changes come back through OnItemPropertyChanged or the queued settings callback, and reach the
 * same kind of method with 0. The updating flag and m_bLoaded keep values set by code from being
 * taken for user input. CreatePropetyPage binds the item, the first show then loads the page, and
 * OnInitialize and OnFinalize bracket the timer that moves the tip symbol. Notifications from
 * other threads are copied and handed to the user-interface thread, and DisposePage undoes all of
 * this in a fixed order.
 */
#include "app/ScanAreaPage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CheckDropDownButton.h"
#include "app/CompositeEditControl.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/MainFormCallbacks.h"
#include "app/Manipulation.h"
#include "app/ProcedureSpaceListener.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaWindow.h"
#include "app/UiHandOff.h"
#include "app/Zbar.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/Export.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

// The settings items' places in the page's registrations.
constexpr int kMultiPassZItem = 3;
// These numbers are positions in the items array of RegisterItems, which stores them in each
// callback context. SettingsItemCallback routes by them, so a reordered array needs new numbers
// here: the Z item is 3, the bias item 4, the drift settings 5.
constexpr int kMultiPassBiasItem = 4;
constexpr int kDriftItem = 5;

// The style's icon is the fallback that QIcon::fromTheme returns when the desktop theme has no
// icon of that name.
QIcon ThemeIcon(const char* pszName, QStyle::StandardPixmap fallback, const QWidget& widget)
{
    return QIcon::fromTheme(QString::fromLatin1(pszName), widget.style()->standardIcon(fallback));
}

// With an empty text the button takes an icon in every case, from the theme or else from the
// style. With a text, the text replaces the style's icon but not the theme's.
QToolButton* ToolButton(QWidget* pParent, const char* pszIcon, QStyle::StandardPixmap fallback, const QString& tip,
                        const QString& text = {})
{
    auto* pButton = new QToolButton(pParent);
    // Without the theme's icon a short text tells the buttons apart better than the style's.
    if (!text.isEmpty() && !QIcon::hasThemeIcon(QString::fromLatin1(pszIcon)))
        pButton->setText(text);
    else
        pButton->setIcon(ThemeIcon(pszIcon, fallback, *pParent));
    pButton->setToolTip(tip);
    pButton->setAutoRaise(true);
    pButton->setMinimumWidth(24);
    return pButton;
}

}  // namespace

// The number belongs to the format and is not the row's position: JPEG stands at index 6 but
// carries 8, and GIF at index 7 carries 0. Code that goes from a list selection to a format has to
// read the number from the row.
const std::array<KzoScanAreaPage::SExportEntry, 9> KzoScanAreaPage::kExportEntries = {{
    {L"RAW", 1},
    {L"PCX", 2},
    {L"EPS", 3},
    {L"Color EPS", 4},
    {L"BMP", 5},
    {L"TIFF", 6},
    {L"JPEG", 8},
    {L"GIF", 0},
    {L"ASCII", 10},
}};

// The page's registration with the workspaces: it reads the state on the notifying thread and
// hands it to the page on the user-interface thread; the page withdraws it before it goes.
class KzoScanAreaPage::CListener : public IWorkspaceListener, public std::enable_shared_from_this<CListener> {
public:
    explicit CListener(KzoScanAreaPage* pPage) : m_pPage(pPage) {}
    void OnLWorkspaceNotifyEvent(int nMessage, intptr_t) override
    {
        const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
        if (pWorkspaces == nullptr)
            return;
        // The kind and object are read here, so the page gets the state as it was at the
        // notification, not as it is when the queued call runs.
        const int nKind = pWorkspaces->GetExecutionKind();
        void* pObject = pWorkspaces->GetExecutionObject();
        // The shared pointer in the lambda keeps the listener alive until the queued call has run,
        // even if the page has let go of it. The page pointer is tested inside the lambda, on the
        // thread that also clears it, so it needs no lock.
        RunOnUiThread([pSelf = shared_from_this(), nMessage, nKind, pObject] {
            if (pSelf->m_pPage != nullptr)
                pSelf->m_pPage->OnExecutionState(nMessage, nKind, pObject);
        });
    }
    // User-interface thread.
    void Clear() { m_pPage = nullptr; }

private:
    KzoScanAreaPage* m_pPage;   // user-interface thread only; null once the page went
};

// The manipulation holds a reference to the window, so the window is made first, and BuildControls
// then puts the finished window into its holder. The timer is set up here but starts in
// OnInitialize.
KzoScanAreaPage::KzoScanAreaPage(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    m_pWindow = std::make_unique<CKzoScanAreaWindow>();
    m_pWindow->SetScanPage(this);
    m_pManipulation = std::make_unique<CKzoManipulation>(*m_pWindow, *this);
    BuildControls();
    m_timer.setInterval(kTimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The callback captures the page itself, so DisposePage destroys this listener before the
    // controls and the manipulation go.
    m_pSpaces = std::make_unique<CProcedureSpaceListener>([this](const SProcedureSpaceChange& change) {
        UpdateProcedure(change.pModel, change.nChange);
        UpdateMiniScanProcedure(change.pModel, change.nChange);
    });
    resize(900, 560);
}

KzoScanAreaPage::~KzoScanAreaPage()
{
    DisposePage();
}

// The flag makes a second call harmless, which matters because the destructor calls this too.
// First the sources of calls into the page are cut (timer, listeners, item callbacks), then the
// objects those calls would use are destroyed.
void KzoScanAreaPage::DisposePage()
{
    if (m_bDisposed)
        return;
    m_bDisposed = true;
    m_timer.stop();
    m_pSpaces.reset();
    // State changes already queued for the user-interface thread can still run after the
    // withdrawal below; with the page pointer cleared they do nothing.
    if (m_pListener)
        m_pListener->Clear();
    if (m_bListening) {
        // The withdrawal names the same callback, context address and message mask as AddListener
        // in CreatePropetyPage. Keep the two calls alike.
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->RemoveListener(&CLWorkspaces::ListenerCallback, &m_listenerReference, CTNotifier::ALL_MESSAGES);
        m_bListening = false;
    }
    UnregisterItems();
    // The embedded multi-pass pages go with their panels; nothing reaches them from here on.
    m_pMultiPassPages = {};
    // The group forms call into the manipulation: they go first.
    for (SProcBtn& button : m_groupButtons)
        delete button.pmProcGroupForm.data();
    m_groupButtons.clear();
    // The item object may by now point to another page. Its pointer is cleared only while it still
    // names this one.
    if (auto* pObject = dynamic_cast<CKzoScanAreaItemObject*>(GetItemObject());
        pObject != nullptr && pObject->GetScanAreaPage() == this)
        pObject->SetScanAreaPage(nullptr);
    // The manipulation refers to the window and goes before it. The window then loses its pointer
    // to the page before it is destroyed itself.
    m_pManipulation.reset();
    if (m_pWindow)
        m_pWindow->SetScanPage(nullptr);
    m_pWindow.reset();
    Dispose();
}

// --- building ---

void KzoScanAreaPage::BuildControls()
{
    // The left column holds the run bar, the window's holder and the range label; the Z bar and
    // the tabs stand to its right. The holder has no layout of its own, so PlaceWindow sizes the
    // window in it by hand.
    auto* pTop = new QHBoxLayout(this);
    pTop->setContentsMargins(4, 4, 4, 4);

    // The window in its holder, the settings pop-up's button over its corner.
    auto* pLeft = new QVBoxLayout;
    BuildRunBar(*pLeft);
    m_pHolderPanel = new QWidget(this);
    m_pHolderPanel->setMinimumSize(300, 300);
    m_pHolderPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pLeft->addWidget(m_pHolderPanel, 1);
    auto* pUnder = new QHBoxLayout;
    m_pRangeLabel = new QLabel(this);
    m_pRangeLabel->setMinimumWidth(260);
    pUnder->addWidget(m_pRangeLabel, 1);
    m_pSettingsButton = new HoverButton(this);
    m_pSettingsButton->setIcon(ThemeIcon("preferences-system", QStyle::SP_FileDialogDetailedView, *this));
    m_pSettingsButton->setToolTip(QStringLiteral("Settings"));
    QObject::connect(m_pSettingsButton, &QToolButton::clicked, this, [this] { ShowSettingsMenu(); });
    pUnder->addWidget(m_pSettingsButton);
    pLeft->addLayout(pUnder);
    pTop->addLayout(pLeft, 3);
    pTop->addWidget(BuildZbar());

    m_pTabs = new QTabWidget(this);
    // The controls keep their sizes; a page lower than they need scrolls.
    auto* pScroll = new QScrollArea;
    pScroll->setWidgetResizable(true);
    pScroll->setFrameShape(QFrame::NoFrame);
    pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* pScanArea = BuildScanAreaTab();
    pScroll->setWidget(pScanArea);
    // Horizontal scrolling is off, so a narrower view would cut the controls off. The minimum
    // width therefore leaves room for the tab's content plus the vertical scroll bar that appears
    // when the page is low.
    pScroll->setMinimumWidth(pScanArea->minimumSizeHint().width() + pScroll->verticalScrollBar()->sizeHint().width());
    m_pTabs->addTab(pScroll, QStringLiteral("Scan Area"));
    m_pTabs->addTab(BuildAdvancedTab(), QStringLiteral("Advanced"));
    m_pTabs->addTab(BuildSaveTab(), QStringLiteral("Save"));
    m_pTabs->addTab(BuildApproachTab(), QStringLiteral("Approach"));
    m_pTabs->addTab(BuildImageSettingsTab(), QStringLiteral("Image Settings"));
    m_pTabs->addTab(BuildDriftTab(), QStringLiteral("Drift Settings"));
    m_pTabs->addTab(BuildMiniScanTab(), QStringLiteral("Mini Scan Settings"));
    m_pTabs->addTab(BuildMultiPassTab(), QStringLiteral("Multipass Imaging"));
    // The tab is recognised by its title, so the text here and in the addTab call above must
    // change together. The setpoint is checked when the user comes to that tab, and once more at
    // the end of ScanAreaPage_Load.
    QObject::connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int nIndex) {
        if (m_bLoaded && m_pTabs->tabText(nIndex) == QStringLiteral("Mini Scan Settings"))
            ValidateMiniScanSetpoint();
    });
    pTop->addWidget(m_pTabs, 2);
    m_pWindow->setParent(m_pHolderPanel);
}

QWidget* KzoScanAreaPage::BuildScanAreaTab()
{
    auto* pTab = new QWidget;
    auto* pColumn = new QVBoxLayout(pTab);
    pColumn->setContentsMargins(4, 4, 4, 4);

    // Makes one labelled edit in a grid row and ties it to a page method. The handler is a member
    // pointer, so all these edits share one guard: nothing is passed on while code sets the
    // controls or before the page has loaded.
    auto addEdit = [this](QGridLayout& grid, int nRow, const char* pszLabel, QWidget* pParent, auto handler) {
        grid.addWidget(new QLabel(QString::fromUtf8(pszLabel), pParent), nRow, 0);
        auto* pEdit = new CompositeEditControl(pParent);
        pEdit->setMinimumWidth(140);
        grid.addWidget(pEdit, nRow, 1);
        // The edit stores the value after its listeners heard it: it is taken from the event.
        pEdit->AddValueChangedHandler([this, handler](CompositeEditControl& edit, double dValue) {
            if (IsUpdatingControls() || !m_bLoaded)
                return;
            edit.SetValue(dValue);
            SSenderInfo sender = GetSender();
            (this->*handler)(1, &sender);
        });
        return pEdit;
    };

    // Geometry.
    auto* pGeometry = new QGroupBox(QStringLiteral("Scan Area"), pTab);
    auto* pGrid = new QGridLayout(pGeometry);
    m_pSize = addEdit(*pGrid, 0, "Size", pGeometry, &KzoScanAreaPage::UpdateSize);
    m_pXOffset = addEdit(*pGrid, 1, "X Offset", pGeometry, &KzoScanAreaPage::UpdateOffsets);
    m_pYOffset = addEdit(*pGrid, 2, "Y Offset", pGeometry, &KzoScanAreaPage::UpdateOffsets);
    m_pAngle = addEdit(*pGrid, 3, "Angle", pGeometry, &KzoScanAreaPage::UpdateAngle);

    // Fine offsets (up, down, left, right, centre) and rotation.
    auto* pArrows = new QGridLayout;
    // The position in this table is the code given to FineOffsetButtonClicked: 0 up, 1 down, 2
    // left, 3 right, 4 centre. The rows and columns lay the buttons out as a cross, so a row may
    // be moved on screen but not reordered here.
    const struct {
        const char* icon;
        QStyle::StandardPixmap fallback;
        const char* tip;
        int row;
        int column;
        const char* text;
    } arrows[] = {{"go-up", QStyle::SP_ArrowUp, "Up", 0, 1, ""},
                  {"go-down", QStyle::SP_ArrowDown, "Down", 2, 1, ""},
                  {"go-previous", QStyle::SP_ArrowLeft, "Left", 1, 0, ""},
                  {"go-next", QStyle::SP_ArrowRight, "Right", 1, 2, ""},
                  {"zoom-original", QStyle::SP_DialogResetButton, "Move to Center", 1, 1, "\u25ce"}};
    for (int i = 0; i < 5; ++i) {
        m_pFineOffset[i] = ToolButton(pGeometry, arrows[i].icon, arrows[i].fallback, QString::fromLatin1(arrows[i].tip),
                                      QString::fromUtf8(arrows[i].text));
        pArrows->addWidget(m_pFineOffset[i], arrows[i].row, arrows[i].column);
        QObject::connect(m_pFineOffset[i], &QToolButton::clicked, this, [this, i] { FineOffsetButtonClicked(i); });
    }
    // The position is the code for RotateBtnClicked: 0 left, 1 right, 2 back to angle 0. Both
    // rotations share one fallback icon, so without theme icons their texts are what tells them
    // apart.
    const struct {
        const char* icon;
        QStyle::StandardPixmap fallback;
        const char* tip;
        const char* text;
    } rotations[] = {{"object-rotate-left", QStyle::SP_BrowserReload, "Rotate Left", "\u21ba"},
                     {"object-rotate-right", QStyle::SP_BrowserReload, "Rotate Right", "\u21bb"},
                     {"edit-undo", QStyle::SP_DialogResetButton, "Angle 0", "0\u00b0"}};
    auto* pRotations = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_pRotate[i] = ToolButton(pGeometry, rotations[i].icon, rotations[i].fallback,
                                  QString::fromLatin1(rotations[i].tip), QString::fromUtf8(rotations[i].text));
        pRotations->addWidget(m_pRotate[i]);
        QObject::connect(m_pRotate[i], &QToolButton::clicked, this, [this, i] { RotateBtnClicked(i); });
    }
    pArrows->addLayout(pRotations, 3, 0, 1, 3);
    pGrid->addLayout(pArrows, 0, 2, 4, 1);
    pColumn->addWidget(pGeometry);

    // Zoom and pan.
    auto* pZoom = new QHBoxLayout;
    m_pZoomIn = ToolButton(pTab, "zoom-in", QStyle::SP_ArrowUp, QStringLiteral("Zoom In"), QStringLiteral("+"));
    m_pZoomOut = ToolButton(pTab, "zoom-out", QStyle::SP_ArrowDown, QStringLiteral("Zoom Out"), QStringLiteral("\u2212"));
    m_pZoomSet = ToolButton(pTab, "zoom-fit-best", QStyle::SP_TitleBarMaxButton, QStringLiteral("Zoom To Scan Area"));
    m_pPan = ToolButton(pTab, "transform-move", QStyle::SP_TitleBarNormalButton, QStringLiteral("Pan"));
    m_pPan->setCheckable(true);
    m_pZoomTrack = new QSlider(Qt::Horizontal, pTab);
    m_pZoomTrack->setRange(0, CKzoScanAreaWindow::kMaxZoomLevel);
    for (QToolButton* pButton : {m_pZoomIn, m_pZoomOut, m_pZoomSet, m_pPan})
        pZoom->addWidget(pButton);
    pZoom->addWidget(m_pZoomTrack, 1);
    QObject::connect(m_pZoomIn, &QToolButton::clicked, this, [this] { ZoomClicked(CKzoScanAreaWindow::kZoomIn); });
    QObject::connect(m_pZoomOut, &QToolButton::clicked, this, [this] { ZoomClicked(CKzoScanAreaWindow::kZoomOut); });
    QObject::connect(m_pZoomSet, &QToolButton::clicked, this, [this] { ZoomSetClicked(); });
    // The toggled signal also fires when code checks or unchecks the button, so PanClicked hears
    // both the user and the program. The slider's valueChanged below behaves the same way.
    QObject::connect(m_pPan, &QToolButton::toggled, this, [this](bool bOn) { PanClicked(bOn); });
    QObject::connect(m_pZoomTrack, &QSlider::valueChanged, this, [this](int nValue) { ZoomTrackMoved(nValue); });
    pColumn->addLayout(pZoom);

    // Scan speed and line time.
    auto* pSpeed = new QGroupBox(QStringLiteral("Set Scan Speed"), pTab);
    auto* pSpeedGrid = new QGridLayout(pSpeed);
    m_pSpeedMode[0] = new QRadioButton(QStringLiteral(" Tip Velocity"), pSpeed);
    m_pSpeedMode[1] = new QRadioButton(QStringLiteral(" Line Time"), pSpeed);
    // The ids are the positions in m_pSpeedMode, and the handler below compares them with
    // kSpeedFixed and kLineTimeFixed. The order of the two buttons must therefore match those
    // constants.
    auto* pSpeedGroup = new QButtonGroup(pSpeed);
    for (int i = 0; i < 2; ++i) {
        pSpeedGroup->addButton(m_pSpeedMode[i], i);
        pSpeedGrid->addWidget(m_pSpeedMode[i], i, 0);
    }
    m_pSpeedMode[0]->setChecked(true);
    m_pScanSpeed = new CompositeEditControl(pSpeed);
    m_pLineTime = new CompositeEditControl(pSpeed);
    m_pScanSpeed->setMinimumWidth(140);
    m_pLineTime->setMinimumWidth(140);
    pSpeedGrid->addWidget(m_pScanSpeed, 0, 1);
    pSpeedGrid->addWidget(m_pLineTime, 1, 1);
    m_pScanSpeed->AddValueChangedHandler([this](CompositeEditControl& edit, double dValue) {
        if (!IsUpdatingControls() && m_bLoaded) {
            edit.SetValue(dValue);
            SSenderInfo sender = GetSender();
            UpdateScanSpeed(1, &sender);
        }
    });
    m_pLineTime->AddValueChangedHandler([this](CompositeEditControl& edit, double dValue) {
        if (!IsUpdatingControls() && m_bLoaded) {
            edit.SetValue(dValue);
            SSenderInfo sender = GetSender();
            UpdateLineTime(1, &sender);
        }
    });
    // A switch between the two buttons emits this signal twice, once for the button that goes off
    // and once for the one that comes on. The first is skipped, so each switch is handled once.
    QObject::connect(pSpeedGroup, &QButtonGroup::idToggled, this, [this](int nId, bool bChecked) {
        if (!bChecked)
            return;
        // The mode and the enabled edit follow the button even when code checks it during an
        // update. Only the write through UpdateSpeedMode is held back then, so that a value from
        // the model is not sent back to it.
        m_nSpeedMode = nId;
        m_pScanSpeed->setEnabled(nId == ScanPageModel::kSpeedFixed);
        m_pLineTime->setEnabled(nId == ScanPageModel::kLineTimeFixed);
        if (!IsUpdatingControls() && m_bLoaded) {
            SSenderInfo sender = GetSender();
            UpdateSpeedMode(1, &sender);
        }
    });
    // The first button was checked before the handler was connected, so the handler has not run
    // yet and the line-time edit has to be disabled by hand.
    m_pLineTime->setEnabled(false);
    m_pUpdateTip = new QCheckBox(QStringLiteral("Update Tip"), pSpeed);
    pSpeedGrid->addWidget(m_pUpdateTip, 2, 0, 1, 2);
    QObject::connect(m_pUpdateTip, &QCheckBox::toggled, this, [this](bool) {
        if (!IsUpdatingControls() && m_bLoaded) {
            SSenderInfo sender = GetSender();
            UpdateUpdateTip(1, &sender);
        }
    });
    pColumn->addWidget(pSpeed);

    // Tip navigation.
    auto* pTip = new QGroupBox(QStringLiteral("Tip Navigation Speed"), pTab);
    auto* pTipGrid = new QGridLayout(pTip);
    m_pNavigationMode[0] = new QRadioButton(QStringLiteral("Scan Speed"), pTip);
    m_pNavigationMode[1] = new QRadioButton(QStringLiteral("Manual"), pTip);
    auto* pNavigationGroup = new QButtonGroup(pTip);
    for (int i = 0; i < 2; ++i) {
        pNavigationGroup->addButton(m_pNavigationMode[i], i);
        pTipGrid->addWidget(m_pNavigationMode[i], 0, i);
    }
    m_pNavigationMode[0]->setChecked(true);
    m_pTipSpeed = new CompositeEditControl(pTip);
    m_pTipSpeed->setMinimumWidth(140);
    pTipGrid->addWidget(m_pTipSpeed, 1, 0, 1, 2);
    m_pTipSpeed->AddValueChangedHandler([this](CompositeEditControl& edit, double dValue) {
        if (!IsUpdatingControls() && m_bLoaded) {
            edit.SetValue(dValue);
            SSenderInfo sender = GetSender();
            UpdateTipSpeed(1, &sender);
        }
    });
    QObject::connect(pNavigationGroup, &QButtonGroup::idToggled, this, [this](int, bool bChecked) {
        if (bChecked && !IsUpdatingControls() && m_bLoaded) {
            SSenderInfo sender = GetSender();
            UpdateNavigationSpeedMode(1, &sender);
        }
    });
    pTipGrid->addWidget(new QLabel(QStringLiteral("Move Tip Procedure"), pTip), 2, 0);
    m_pTipProcedure = new QComboBox(pTip);
    m_pTipProcedure->setMinimumWidth(140);
    pTipGrid->addWidget(m_pTipProcedure, 2, 1);
    // This handler has no updating guard on purpose of effect: the stored model also follows when
    // FillTipProcedures refills the list. The index is looked up in the diagrams' list as it is
    // now, which works because the combo is filled from that list in the same order.
    QObject::connect(m_pTipProcedure, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        std::vector<CKzoModelDiagram*> models;
        if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
            models = pForm->GetProcedureSpaceDiagrams();
        // The list is fetched before the lock is taken, so the call into the main form does not
        // run under it. An index of -1, as after clearing the combo, or one past the end stores
        // null.
        std::lock_guard lock(m_threadLock);
        m_pTipProcedureModel = nIndex >= 0 && nIndex < static_cast<int>(models.size()) ? models[nIndex] : nullptr;
    });
    pColumn->addWidget(pTip);

    // Mouse actions and spectroscopy locations.
    auto* pMouse = new QGroupBox(QStringLiteral("Mouse Action"), pTab);
    auto* pMouseGrid = new QGridLayout(pMouse);
    m_pActionScanArea = new QRadioButton(QStringLiteral("Modify Scan Area"), pMouse);
    m_pActionTip = new QRadioButton(QStringLiteral("Move Tip"), pMouse);
    m_pActionSpec = new QRadioButton(QStringLiteral("Add Spec Location"), pMouse);
    m_pActionScanArea->setChecked(true);
    // The ids are the window's own mouse-action constants, so the handler can pass the id straight
    // to SetMouseAction. The order of the buttons on screen does not matter.
    auto* pActionGroup = new QButtonGroup(pMouse);
    pActionGroup->addButton(m_pActionScanArea, CKzoScanAreaWindow::kModifyScanArea);
    pActionGroup->addButton(m_pActionSpec, CKzoScanAreaWindow::kAddSpecLocation);
    pActionGroup->addButton(m_pActionTip, CKzoScanAreaWindow::kMoveTip);
    pMouseGrid->addWidget(m_pActionScanArea, 0, 0);
    pMouseGrid->addWidget(m_pActionTip, 0, 1);
    pMouseGrid->addWidget(m_pActionSpec, 0, 2);
    // Unlike the edits, this handler does not wait for m_bLoaded; the updating flag alone holds it
    // back.
    QObject::connect(pActionGroup, &QButtonGroup::idToggled, this, [this](int nId, bool bChecked) {
        if (bChecked && !IsUpdatingControls())
            SetMouseAction(nId);
    });

    auto* pSpec = new QGroupBox(QStringLiteral("Spec Location"), pMouse);
    auto* pSpecGrid = new QGridLayout(pSpec);
    m_pSpecMode = new QComboBox(pSpec);
    m_pSpecMode->addItems({QStringLiteral("Interactive Pt"), QStringLiteral("Line"), QStringLiteral("Region")});
    pSpecGrid->addWidget(m_pSpecMode, 0, 0);
    m_pSpecLocationLabel = new QLabel(QStringLiteral("Location"), pSpec);
    m_pSpecLocationLabel->setMinimumWidth(60);
    pSpecGrid->addWidget(m_pSpecLocationLabel, 0, 1);
    m_pSpecLocation = new QComboBox(pSpec);
    m_pSpecLocation->setMinimumWidth(90);
    pSpecGrid->addWidget(m_pSpecLocation, 0, 2);
    pSpecGrid->addWidget(new QLabel(QStringLiteral("Pattern"), pSpec), 1, 0);
    m_pPattern = new QComboBox(pSpec);
    m_pPattern->addItem(QStringLiteral("Present Position"));
    pSpecGrid->addWidget(m_pPattern, 1, 1, 1, 2);
    auto* pFiles = new QHBoxLayout;
    m_pSpecOpen = new QPushButton(QStringLiteral("Open..."), pSpec);
    m_pSpecSave = new QPushButton(QStringLiteral("Save..."), pSpec);
    m_pSpecClear = new QPushButton(QStringLiteral("Clear"), pSpec);
    for (QPushButton* pButton : {m_pSpecOpen, m_pSpecSave, m_pSpecClear})
        pFiles->addWidget(pButton);
    pSpecGrid->addLayout(pFiles, 2, 0, 1, 3);
    QObject::connect(m_pSpecMode, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!IsUpdatingControls())
            OnSpecModeChanged(nIndex);
    });
    // The activated signal fires for a choice by the user and not when code changes the index, so
    // this handler needs no updating guard, unlike the mode combo above.
    QObject::connect(m_pSpecLocation, &QComboBox::activated, this, [this](int nIndex) { OnSpecLocationChanged(nIndex); });
    QObject::connect(m_pSpecOpen, &QPushButton::clicked, this, [this] { OnSpecOpen(); });
    QObject::connect(m_pSpecSave, &QPushButton::clicked, this, [this] { OnSpecSave(); });
    QObject::connect(m_pSpecClear, &QPushButton::clicked, this, [this] { OnSpecClear(); });
    pMouseGrid->addWidget(pSpec, 1, 0, 1, 3);
    pColumn->addWidget(pMouse);

    // The configuration panel: channel, aspect ratio and the increments.
    m_pConfigButton = new QToolButton(pTab);
    m_pConfigButton->setText(QStringLiteral("Configuration"));
    m_pConfigButton->setCheckable(true);
    m_pConfigButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pConfigButton->setIcon(ThemeIcon("configure", QStyle::SP_FileDialogDetailedView, *pTab));
    pColumn->addWidget(m_pConfigButton);
    m_pConfigPanel = new QWidget(pTab);
    auto* pConfig = new QGridLayout(m_pConfigPanel);
    pConfig->setContentsMargins(0, 0, 0, 0);
    pConfig->addWidget(new QLabel(QStringLiteral("Channel"), m_pConfigPanel), 0, 0);
    m_pChannel = new QComboBox(m_pConfigPanel);
    m_pChannel->addItems({QStringLiteral("ADC1 Output"), QStringLiteral("ADC2 Output")});
    pConfig->addWidget(m_pChannel, 0, 1);
    QObject::connect(m_pChannel, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!IsUpdatingControls() && m_bLoaded) {
            SSenderInfo sender = GetSender();
            UpdateSelectedChannel(1, &sender);
        }
    });
    m_pAspectRatio = addEdit(*pConfig, 1, "Image Aspect Ratio", m_pConfigPanel, &KzoScanAreaPage::UpdateAspectRatio);
    m_pRotationIncrement =
        addEdit(*pConfig, 2, "Rotation Increment", m_pConfigPanel, &KzoScanAreaPage::UpdateRotationIncrement);
    m_pOffsetIncrement =
        addEdit(*pConfig, 3, "Offset Arrows", m_pConfigPanel, &KzoScanAreaPage::UpdateOffsetArrowIncrement);
    m_pRotationIncrement->SetDecimals(0);
    m_pRotationIncrement->SetUnit(L"deg");
    m_pOffsetIncrement->SetDecimals(0);
    m_pOffsetIncrement->SetUnit(L"%");
    m_pAspectRatio->SetDecimals(3);
    // The panel starts hidden to match the unchecked button; from here on the button's toggled
    // state is the panel's visibility.
    m_pConfigPanel->hide();
    QObject::connect(m_pConfigButton, &QToolButton::toggled, m_pConfigPanel, &QWidget::setVisible);
    pColumn->addWidget(m_pConfigPanel);
    pColumn->addStretch(1);
    SetSpecLocationItems(0);
    return pTab;
}

// Loads an edit from a model parameter and leaves it as it is when the item has no such property.
// The value comes last, after decimals, unit and limits, so that it is set under the rules that
// apply to it. Limits are taken as a pair: with one of them empty the edit keeps its old range.
void KzoScanAreaPage::InitEdit(CompositeEditControl& edit, int32_t nID)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    if (param.m_pParamInfo != nullptr)
        edit.SetDecimals(param.m_pParamInfo->m_nDecimalPoint);
    edit.SetUnit(param.m_strUnit);
    if (param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY)
        edit.SetMinMax(param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>());
    edit.SetValue(param.m_vtValue.GetValue<double>());
}

void KzoScanAreaPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetPagePtr(pObject);
    SetHasProperties(true);
    if (auto* pScanArea = dynamic_cast<CKzoScanAreaItemObject*>(pObject))
        pScanArea->SetScanAreaPage(this);
    m_pWindow->SetItemObject(pObject);
    RegisterItems();
    // A repeated call for a new item object must not register a second time. The flag holds
    // whether AddListener succeeded, and DisposePage withdraws the registration only if it did.
    if (!m_bListening) {
        m_pListener = std::make_shared<CListener>(this);
        // The address of this member is the context given to the workspaces, so it has to stay
        // valid and unchanged in place until RemoveListener has been called with it.
        m_listenerReference = m_pListener;
        m_bListening = CLWorkspaces::Instance()->AddListener(&CLWorkspaces::ListenerCallback, &m_listenerReference,
                                                            CTNotifier::ALL_MESSAGES, false) != 0;
    }
    // The edits and the check box are filled from the model here. With the flag set their handlers
    // do not write the values back as if the user had typed them.
    SetUpdatingControls(true);
    InitEdit(*m_pAngle, kRotation);
    InitEdit(*m_pXOffset, kXOffset);
    InitEdit(*m_pYOffset, kYOffset);
    InitEdit(*m_pSize, kScanSize);
    InitEdit(*m_pScanSpeed, kNavigationSpeed0);
    InitEdit(*m_pLineTime, kTimePerLine);
    InitEdit(*m_pTipSpeed, kTipSpeed);
    // The unit comes from the parameter; seconds are filled in when it has none.
    if (m_pLineTime->GetUnit().empty())
        m_pLineTime->SetUnit(L"s");
    FillTipProcedures();
    m_pPattern->setCurrentIndex(0);
    m_pUpdateTip->setChecked(Value(kUpdateTip, 1.0) != 0.0);
    SetUpdatingControls(false);
    PushScanPageSettings();
    for (int32_t nID : {kMiniScanSize, kMiniScanResolution, kMiniScanSpeed, kMiniScanBias, kMiniScanSetpoint})
        UpdateMiniScanControl(nID);
    UpdateMiniScanProcedure(nullptr, 0);
    CreateMultiPassPages();
    InitDriftEdits();
}

// Refills the combo and tries to keep the user's choice. The old title is searched first, so a
// procedure that moved from index 1 to index 2 stays selected; if the title is gone, the index
// stored in the item is used.
void KzoScanAreaPage::FillTipProcedures()
{
    // CreatePropetyPage calls this with the updating flag already set. Restoring the found value,
    // rather than clearing the flag, keeps the caller's remaining steps guarded.
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    const QString strCurrent = m_pTipProcedure->currentText();
    m_pTipProcedure->clear();
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks()) {
        // A null diagram still gets an entry, with an empty title. Skipping it would shift the
        // later entries against the list from which the combo's handler picks the model by index.
        for (CKzoModelDiagram* pModel : pForm->GetProcedureSpaceDiagrams())
            m_pTipProcedure->addItem(QString::fromStdWString(pModel != nullptr ? pModel->GetTitle() : std::wstring()));
    }
    int nIndex = m_pTipProcedure->findText(strCurrent);
    if (nIndex < 0)
        nIndex = static_cast<int>(Value(kTipMoveProcedure, 0.0));
    // The stored index may belong to a longer list than the present one. Out of range it is
    // ignored, and the combo keeps the entry it selected while it was filled.
    if (nIndex >= 0 && nIndex < m_pTipProcedure->count())
        m_pTipProcedure->setCurrentIndex(nIndex);
    SetUpdatingControls(bUpdating);
}

// Hooks the page to the settings items embedded in the window item. It does nothing while
// registrations exist, so a repeated call does not add the callbacks twice.
void KzoScanAreaPage::RegisterItems()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    if (pItem == nullptr || !m_registrations.empty())
        return;
    // The order is fixed: the position becomes the context's item number, on which the routing in
    // SettingsItemCallback depends. A null entry is skipped below but still uses up its position,
    // so the others keep their numbers.
    CKzoItem* items[] = {pItem->GetScanSettingsItem(), pItem->GetScanSaveItem(), pItem->GetHistorySaveItem(),
                         pItem->GetMPIZItem(),         pItem->GetMPIBiasItem(), pItem->GetDriftSettingsItem()};
    for (int i = 0; i < static_cast<int>(std::size(items)); ++i) {
        CKzoItem* pSettings = items[i];
        if (pSettings == nullptr)
            continue;
        SItemRegistration registration{pSettings, GetHolder(), nullptr};
        // The item gets a raw pointer to this context. The context lives on the heap behind a
        // shared pointer, so its address stays the same when the registration is moved into the
        // vector or the vector grows.
        registration.pContext = std::make_shared<SSettingsContext>(SSettingsContext{registration.pHolder, i});
        // Only callbacks that were accepted are remembered, so UnregisterItems does not try to
        // withdraw one that was refused.
        if (pSettings->AddNotifyCallBack(&KzoScanAreaPage::SettingsItemCallback, registration.pContext.get()))
            m_registrations.push_back(std::move(registration));
    }
}

void KzoScanAreaPage::UnregisterItems()
{
    // Settings items that went with their window item took their registrations with them.
    CKzoItemObject* pObject = GetItemObject();
    CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    // The embedded items are asked for only while the item object still holds the item this page
    // works with. The stored pointers are merely compared with that list, and one is dereferenced
    // only after it has been found there.
    if (pItem != nullptr && pItem == GetKzoItem()) {
        const std::list<CKzoItem*> embedded = pItem->EmbeddedItems();
        for (const SItemRegistration& registration : m_registrations) {
            if (std::find(embedded.begin(), embedded.end(), registration.pItem) != embedded.end())
                registration.pItem->RemoveNotifyCallBack(&KzoScanAreaPage::SettingsItemCallback,
                                                         registration.pContext.get());
        }
    }
    // This releases the contexts the callbacks point to, so it has to follow the withdrawal above.
    m_registrations.clear();
}

int KzoScanAreaPage::SettingsItemCallback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // Any thread: the record is copied and the page hears it on its own thread, in order.
    const auto* pSettings = static_cast<const SSettingsContext*>(pContext);
    if (pSettings == nullptr || !pSettings->pHolder)
        return 0;
    // The sender is copied because its record belongs to the caller. A missing one becomes {0,
    // -1}, the same neutral sender that ScanAreaPage_Load uses.
    const SSenderInfo sender = pSender != nullptr ? *pSender : SSenderInfo{0, -1};
    // The number is copied out of the context, so the queued call does not need the context, which
    // may have been released by the time it runs.
    const int nItem = pSettings->nItem;
    // A parameter change carries the parameter's id as its data.
    if (nCode == KZO_NOTIFY_PROPERTY_CHANGED)
        nValue = static_cast<int>(reinterpret_cast<intptr_t>(pData));
    // A control change's record lives only during the call.
    SParamControlChange change;
    // For other codes the data is not a control-change record and must not be read as one; the
    // change then stays at its defaults.
    if ((nCode == KZO_NOTIFY_PARAM_CONTROL || nCode == KZO_NOTIFY_PARAM_CONTROL_NAME) && pData != nullptr)
        change = *static_cast<const SParamControlChange*>(pData);
    // Everything is captured by value, and the page is not captured at all: the holder supplies it
    // when the call runs.
    pSettings->pHolder->Queue([nItem, nCode, nValue, change, sender](KzoItemPropertyPageBase& page) {
        auto* pPage = dynamic_cast<KzoScanAreaPage*>(&page);
        if (pPage == nullptr)
            return;
        // The two multi-pass items get every code through their own method, along with the control
        // change. A drift parameter goes to its edit unless this page wrote it. What is left,
        // including the drift item's other codes and the page's own drift changes, goes to
        // OnSettingsItemNotify.
        if (nItem == kMultiPassZItem || nItem == kMultiPassBiasItem)
            pPage->OnMultiPassItemNotify(nItem, nCode, nValue, change, sender);
        else if (nItem == kDriftItem && nCode == KZO_NOTIFY_PROPERTY_CHANGED && !pPage->IsOwnChange(sender))
            pPage->UpdateDriftSettingsControl(nValue);
        else
            pPage->OnSettingsItemNotify(nItem, nCode, nValue, sender);
    });
    return 0;
}

// --- life ---

void KzoScanAreaPage::showEvent(QShowEvent* event)
{
    KzoItemPropertyPageBase::showEvent(event);
    // Loading waits for the first show with an item bound, so a page shown before
    // CreatePropetyPage loads at a later show instead.
    if (!m_bLoaded && GetKzoItem() != nullptr)
        ScanAreaPage_Load();
    PlaceWindow();
}

void KzoScanAreaPage::resizeEvent(QResizeEvent* event)
{
    KzoItemPropertyPageBase::resizeEvent(event);
    PlaceWindow();
}

void KzoScanAreaPage::PlaceWindow()
{
    // Between OnBeforeHide and OnAfterShow the window has no parent, and a resize of the page must
    // not place it then.
    if (!m_pWindow || m_pWindow->parentWidget() != m_pHolderPanel)
        return;
    // Qt may put off layout work until later events. Activating the layout first gives the holder
    // its present size before that size is copied to the window.
    if (QLayout* pLayout = layout())
        pLayout->activate();
    m_pWindow->setGeometry(0, 0, m_pHolderPanel->width(), m_pHolderPanel->height());
}

void KzoScanAreaPage::ScanAreaPage_Load()
{
    if (m_bLoaded || !m_pWindow || GetKzoItem() == nullptr)
        return;
    // The flag is set before the work, so a nested call returns at once. From here on the edits'
    // handlers are live, and only the updating flag keeps the values set below from being written
    // back.
    m_bLoaded = true;
    m_pWindow->show();
    PlaceWindow();
    SetUpdatingControls(true);
    // The geometry comes from the window, so the edits start with what is drawn and replace the
    // values InitEdit took from the parameters.
    m_pSize->SetValue(m_pWindow->GetSize());
    m_pXOffset->SetValue(m_pWindow->GetXOffset());
    m_pYOffset->SetValue(m_pWindow->GetYOffset());
    m_pAngle->SetValue(m_pWindow->GetAngle());
    m_pXOffset->SetIncrement(0.0);
    m_pYOffset->SetIncrement(0.0);
    m_pSize->SetIncrement(kSizeIncrement);
    m_pAngle->SetIncrement(kAngleIncrement);
    SetUpdatingControls(false);
    UpdateScanAreaMaxRect();
    m_pSpecMode->setEnabled(false);
    m_pSpecLocation->setEnabled(false);

    // The calls below pass 0 as first argument and a sender of {0, -1}, like a change that comes
    // from the model and not from a control of this page.
    SSenderInfo none{0, -1};
    UpdateSpeedMode(0, &none);
    UpdateNavigationSpeedMode(0, &none);
    SetScanAreaRange();
    UpdateScanRegionData(0, &none);
    UpdateLineTime(0, &none);
    SetMouseAction(static_cast<int>(Value(kMouseAction, 0.0)));
    SetSpecLocationSpacing(1, static_cast<int>(Value(kLinePoints, 0.0)));
    CreateConextMenu();
    EnableOffsetAndAngleControls();
    EnableSpecLocationControls();
    UpdateZBarRange();
    CreateProcListGroupButtons();
    UpdateProcExecCtrls();
    ValidateMiniScanSetpoint();
}

// The timer runs between this call and OnFinalize, so the tip symbol moves only in that time.
void KzoScanAreaPage::OnInitialize()
{
    m_timer.start();
    m_pZbar->OnInitialize();
}

void KzoScanAreaPage::OnFinalize()
{
    m_timer.stop();
    m_pZbar->OnFinalize();
    if (m_pWindow) {
        // Without the timer nothing would move the symbol any more; hiding it and redrawing keeps
        // a stale tip position off the screen.
        m_pWindow->ScanTip().SetVisible(0);
        m_pWindow->update();
    }
}

void KzoScanAreaPage::OnBeforeHide()
{
    if (!m_pWindow)
        return;
    // The window is hidden before it loses its parent, since a parentless widget is a top-level
    // window to Qt. The page still owns it through m_pWindow.
    m_pWindow->hide();
    m_pWindow->setParent(nullptr);
}

void KzoScanAreaPage::OnAfterShow()
{
    if (!m_pWindow)
        return;
    m_pWindow->setParent(m_pHolderPanel);
    // Qt hides a widget when its parent changes, so showing it again is a needed step. PlaceWindow
    // follows because resizes were ignored while the window was out of its holder.
    m_pWindow->show();
    PlaceWindow();
}

// The two mode buttons are locked while the scan settings are wired; the speed and line-time edits
// are not touched here.
void KzoScanAreaPage::SetScanSettingsWired(bool bWired)
{
    m_pSpeedMode[0]->setEnabled(!bWired);
    m_pSpeedMode[1]->setEnabled(!bWired);
}

void KzoScanAreaPage::EnableScanAreaSizing(bool bEnable)
{
    m_pSize->setEnabled(bEnable);
}

void KzoScanAreaPage::OnTimer()
{
    if (!m_pWindow)
        return;
    // Each tick copies the last known tip position to the window, so the drawing rate depends on
    // the timer and not on how often positions arrive. With the box cleared the symbol is hidden,
    // but the window is still redrawn.
    if (m_pUpdateTip->isChecked()) {
        m_pWindow->SetTipPosition(m_fTipX, m_fTipY);
        m_pWindow->ScanTip().SetVisible(1);
    } else {
        m_pWindow->ScanTip().SetVisible(0);
    }
    m_pWindow->update();
}

void KzoScanAreaPage::OnExecutionState(int nMessage, int nKind, void* pObject)
{
    // This message refreshes the lists built from the procedures and leaves the run state alone,
    // so the kind and object that came with it are not used.
    if (nMessage == 1) {
        FillTipProcedures();
        FillProcedureCombo();
        FillActionMenus();
        UpdateMiniScanProcedure(nullptr, 0);
        return;
    }
    if (nMessage != CLWorkspaces::kStateChanged)
        return;
    // When a run ends, the manipulation has to hear which kind and object ended. Those are still
    // in the members here, so this comes before they are overwritten with the idle state.
    if (nKind == 0 && m_nRunningKind != 0 && m_pManipulation)
        m_pManipulation->UpdateProcExecCtrls(m_nRunningKind, 1, m_pRunningObject);
    m_nRunningKind = nKind;
    m_pRunningObject = pObject;
    // The last kind and object survive the end of a run. After kind 2 with object P and then kind
    // 0, the running kind is 0, while the last ones are still 2 and P and m_bLastFinished is true.
    if (nKind != 0) {
        m_nLastKind = nKind;
        m_pLastObject = pObject;
        m_bTipMoveEndTold = false;
    }
    m_bLastFinished = nKind == 0;
    // These run after the members are updated, so that they can work from the new state.
    EnableMiniScanControls();
    EnableOffsetAndAngleControls();
    EnableSpecLocationControls();
    UpdateProcExecCtrls();
}

// --- model notifications ---

int KzoScanAreaPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender)
{
    // The multi-pass kind enables its panel whoever wrote it.
    if (nIdentifier == kMultiPassMode)
        EnableMultiPassPanels(param.m_vtValue.GetValue<int32_t>());
    // The base class can end the handling here by returning 0. The multi-pass panels are switched
    // above this line so that they follow in that case too.
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 1;
    // Changes before the load need no handling, because ScanAreaPage_Load sets the controls from
    // the current values.
    if (!m_bLoaded || !m_pWindow)
        return 1;
    // The Update methods take a pointer to a sender they may change, and the one passed in is
    // const, so they get a copy.
    SSenderInfo from = sender;
    SSenderInfo* pSender = &from;
    // One set of size, offset and angle edits serves the scan rectangle, the line and the region.
    // A geometry change goes to the edits only when it belongs to the object being edited, or it
    // would overwrite the values of another.
    const int nTarget = EditTarget();
    switch (static_cast<int32_t>(nIdentifier)) {
    // While a line or region is being edited, a change of the scan rectangle leaves the edits
    // alone but still redraws the window.
    case kXOffset: case kYOffset: case kScanSize: case kRotation:
        if (nTarget == ScanPageModel::kScanRect)
            UpdateGeometry(ScanPageModel::kScanRect, 0, pSender);
        else
            m_pWindow->update();
        break;
    case kLineXOffset: case kLineYOffset: case kLineSize: case kLineRotation:
        if (nTarget == ScanPageModel::kSpecLine)
            UpdateGeometry(ScanPageModel::kSpecLine, 0, pSender);
        break;
    case kRegionXOffset: case kRegionYOffset: case kRegionSize: case kRegionRotation:
        if (nTarget == ScanPageModel::kSpecRegion)
            UpdateGeometry(ScanPageModel::kSpecRegion, 0, pSender);
        break;
    case kChannel: UpdateSelectedChannel(0, pSender); break;
    case kScanDirection: UpdateScanDirection(0, pSender); break;
    case kResolution: case kXResolution: case kYResolution: UpdateResolution(); break;
    case kNavigationSpeed0: UpdateScanSpeed(0, pSender); break;
    case kRotationIncrement: UpdateRotationIncrement(0, pSender); break;
    case kOffsetIncrement: UpdateOffsetArrowIncrement(0, pSender); break;
    case kTimePerLine: UpdateLineTime(0, pSender); break;
    // The range and the maximum rectangle below each have several parameters but one method for
    // all of them, so a change of any one re-reads the whole.
    case kRangeWidth: case kRangeHeight: SetScanAreaRange(); break;
    case kUpdateTip: UpdateUpdateTip(0, pSender); break;
    case kMaxRectLeft: case kMaxRectRight: case kMaxRectTop: case kMaxRectBottom: UpdateScanAreaMaxRect(); break;
    case kAspectRatio: UpdateAspectRatio(0, pSender); break;
    case kSpeedMode: UpdateSpeedMode(0, pSender); break;
    case kNavigationSpeedMode: UpdateNavigationSpeedMode(0, pSender); break;
    case kTipSpeed: UpdateTipSpeed(0, pSender); break;
    case kZRange: case kZBarMinimum: case kZBarMaximum: case kZBarAutoScale: case kZBarFullScale:
        UpdateZBarRange();
        break;
    case kMiniScanSize: case kMiniScanResolution: case kMiniScanSpeed: case kMiniScanBias: case kMiniScanSetpoint:
    case kMiniScanProcedureParam:
        UpdateMiniScanControl(static_cast<int32_t>(nIdentifier));
        break;
    default: break;
    }
    return 1;
}

int KzoScanAreaPage::OnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo& sender)
{
    // The Z channel's unit goes to the Z bar, which the image-settings panel brings.
    (void)pPin;
    (void)nIdentifier;
    (void)sender;
    return 1;
}

// Ties this page class to the scan-area window's item kind in the property pages' registry.
void KzoScanAreaPage::Register()
{
    KzoItemPropertyPage::RegisterPageClass<KzoScanAreaPage>(kItemScanAreaWindow);
}

}  // namespace App
