/*
 * Builds the main window's ribbon from lists of captions and fills the drop-downs that hang from
 * its buttons. The constructor creates the tab widget, sets the File menu into its corner, adds
 * the four pages, hands the whole to the window as its menu widget and last gives menus to the
 * drop-down buttons. A caption is the key throughout: it finds the icon and the tool tip in a
 * fixed table, and later the button or menu entry in the maps filled during the build. The two
 * fill functions work on any menu given to them and rebuild its contents at each call.
 */
#include "app/MainRibbon.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainFormGalleries.h"
#include "qmvfileformat/LoadString.h"

namespace App {

namespace {

// A ribbon page as high as its groups plus the sideways scroll bar, asked anew each time: the
// style and the fonts, known only once the window is shown, change the groups' heights.
class CRibbonPageArea : public QScrollArea {
public:
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), PageHeight()}; }
    // The minimum has the full height too, so a layout cannot squeeze the page: MakePage switches
    // the vertical scroll bar off, and a cut-off foot could not be reached.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), PageHeight()}; }

private:
    int PageHeight() const
    {
        // Until setWidget has run there is no page, and the height is that of the scroll bar
        // alone.
        const int nPage = widget() != nullptr ? widget()->sizeHint().height() : 0;
        // Room for the bar is kept even while it is hidden, so the ribbon does not change height
        // when a narrowed window brings it up. Groups 80 high and a bar of 14 give 94.
        return nPage + horizontalScrollBar()->sizeHint().height();
    }
};

// The largest group that keeps large buttons: four stay large, a fifth turns the whole group
// small.
constexpr size_t kLargeButtonsPerGroup = 4;
constexpr int kSmallButtonsPerColumn = 3;

// A command's picture and tool tip: the freedesktop icon name, Qt's picture when the theme has
// none, and the catalogue id of the tool tip.
struct SCommandLook {
    // The key FindLook compares, exactly and with regard to case; trailing dots belong to it, as
    // in "Open IHDL...".
    const char* caption;
    const char* themeName;
    QStyle::StandardPixmap fallback;
    unsigned int nToolTipId;
};

// Each caption has to match, character for character, the text used in the constructor or in
// MakeFileMenu; changed on one side alone, it loses its icon and tool tip without an error. One
// row serves every place that shows the caption, as "Save" does for the Home page and the File
// menu. "Dashboard" and "Dash Board" are two separate commands.
constexpr std::array kLooks{
    SCommandLook{"New IHDL Project", "document-new", QStyle::SP_FileIcon, 36100},
    SCommandLook{"New Procedure Space", "document-new", QStyle::SP_FileIcon, 36101},
    SCommandLook{"Open IHDL...", "document-open", QStyle::SP_DialogOpenButton, 36102},
    SCommandLook{"Open Procedure Space...", "document-open", QStyle::SP_DialogOpenButton, 36103},
    SCommandLook{"Open Session...", "document-open", QStyle::SP_DialogOpenButton, 36104},
    SCommandLook{"Save", "document-save", QStyle::SP_DialogSaveButton, 36105},
    SCommandLook{"Save IHDL Project", "document-save", QStyle::SP_DialogSaveButton, 36106},
    SCommandLook{"Save IHDL Project As...", "document-save-as", QStyle::SP_DialogSaveButton, 36107},
    SCommandLook{"Save Procedure As...", "document-save-as", QStyle::SP_DialogSaveButton, 36108},
    SCommandLook{"Save Session...", "document-save-as", QStyle::SP_DialogSaveButton, 36109},
    SCommandLook{"Print", "document-print", QStyle::SP_FileIcon, 36110},
    SCommandLook{"Close", "window-close", QStyle::SP_DialogCloseButton, 36111},
    SCommandLook{"Exit", "application-exit", QStyle::SP_DialogCloseButton, 36112},
    SCommandLook{"Initialize", "system-run", QStyle::SP_MediaSeekForward, 36113},
    SCommandLook{"Start", "media-playback-start", QStyle::SP_MediaPlay, 36114},
    SCommandLook{"Stop", "media-playback-stop", QStyle::SP_MediaStop, 36115},
    SCommandLook{"Shutdown", "system-shutdown", QStyle::SP_BrowserStop, 36116},
    SCommandLook{"Mode", "view-list-details", QStyle::SP_FileDialogDetailedView, 36117},
    SCommandLook{"Panels", "view-list-icons", QStyle::SP_FileDialogListView, 36118},
    SCommandLook{"Find", "edit-find", QStyle::SP_FileDialogContentsView, 36119},
    SCommandLook{"Help", "help-contents", QStyle::SP_DialogHelpButton, 36120},
    SCommandLook{"Home Page", "go-home", QStyle::SP_DirHomeIcon, 36121},
    SCommandLook{"IHDL", "view-grid", QStyle::SP_FileDialogListView, 36122},
    SCommandLook{"Dashboard", "view-dual", QStyle::SP_DesktopIcon, 36123},
    SCommandLook{"Browser", "folder-open", QStyle::SP_DirOpenIcon, 36124},
    SCommandLook{"History", "document-open-recent", QStyle::SP_FileDialogBack, 36125},
    SCommandLook{"Procedure", "view-list-tree", QStyle::SP_FileDialogDetailedView, 36126},
    SCommandLook{"Hardware Space", "computer", QStyle::SP_ComputerIcon, 36127},
    SCommandLook{"Dash Board", "view-dual", QStyle::SP_DesktopIcon, 36128},
    SCommandLook{"Undo", "edit-undo", QStyle::SP_ArrowBack, 36129},
    SCommandLook{"Redo", "edit-redo", QStyle::SP_ArrowForward, 36130},
    SCommandLook{"Cut", "edit-cut", QStyle::SP_DialogDiscardButton, 36131},
    SCommandLook{"Copy", "edit-copy", QStyle::SP_FileIcon, 36132},
    SCommandLook{"Paste", "edit-paste", QStyle::SP_DialogApplyButton, 36133},
    SCommandLook{"Delete", "edit-delete", QStyle::SP_TrashIcon, 36134},
    SCommandLook{"Select All", "edit-select-all", QStyle::SP_DialogYesButton, 36135},
    SCommandLook{"Select None", "edit-clear", QStyle::SP_DialogNoButton, 36136},
    SCommandLook{"Clear All", "edit-clear-all", QStyle::SP_DialogResetButton, 36137},
    SCommandLook{"Align Left", "format-justify-left", QStyle::SP_ArrowLeft, 36138},
    SCommandLook{"Align Right", "format-justify-right", QStyle::SP_ArrowRight, 36139},
    SCommandLook{"Align Top", "go-top", QStyle::SP_ArrowUp, 36140},
    SCommandLook{"Align Bottom", "go-bottom", QStyle::SP_ArrowDown, 36141},
    SCommandLook{"Same Width", "object-flip-horizontal", QStyle::SP_TitleBarShadeButton, 36142},
    SCommandLook{"Same Height", "object-flip-vertical", QStyle::SP_TitleBarUnshadeButton, 36143},
    SCommandLook{"Same Size", "zoom-fit-best", QStyle::SP_TitleBarMaxButton, 36144},
    SCommandLook{"Bring To Front", "go-up", QStyle::SP_ArrowUp, 36145},
    SCommandLook{"Send To Back", "go-down", QStyle::SP_ArrowDown, 36146},
    SCommandLook{"Horizontal Spacing", "distribute-horizontal", QStyle::SP_ToolBarHorizontalExtensionButton, 36147},
    SCommandLook{"Vertical Spacing", "distribute-vertical", QStyle::SP_ToolBarVerticalExtensionButton, 36148},
    SCommandLook{"Grid", "view-grid", QStyle::SP_FileDialogListView, 36149},
    SCommandLook{"Guide", "format-indent-more", QStyle::SP_ArrowRight, 36150},
    SCommandLook{"Ruler", "measure", QStyle::SP_FileDialogDetailedView, 36151},
    SCommandLook{"Zoom", "zoom-in", QStyle::SP_FileDialogContentsView, 36152},
    SCommandLook{"100 %", "zoom-original", QStyle::SP_FileDialogInfoView, 36153},
    SCommandLook{"Zoom To Selection", "zoom-fit-best", QStyle::SP_TitleBarMaxButton, 36154},
    SCommandLook{"Show All", "zoom-fit-best", QStyle::SP_TitleBarNormalButton, 36155},
    SCommandLook{"Full Screen", "view-fullscreen", QStyle::SP_TitleBarMaxButton, 36156},
    SCommandLook{"Command Console", "utilities-terminal", QStyle::SP_ComputerIcon, 36157},
    SCommandLook{"Image", "image-x-generic", QStyle::SP_FileIcon, 36158},
    SCommandLook{"Image Line", "image-x-generic", QStyle::SP_FileIcon, 36159},
    SCommandLook{"Spectroscopy", "utilities-system-monitor", QStyle::SP_FileIcon, 36160},
    SCommandLook{"Oscilloscope", "utilities-system-monitor", QStyle::SP_FileIcon, 36161},
    SCommandLook{"Monitor", "utilities-system-monitor", QStyle::SP_FileIcon, 36162},
    SCommandLook{"Spectrum Analyzer", "utilities-system-monitor", QStyle::SP_FileIcon, 36163},
    SCommandLook{"Transient Recorder", "utilities-system-monitor", QStyle::SP_FileIcon, 36164},
    SCommandLook{"Transient Recorder FFT", "utilities-system-monitor", QStyle::SP_FileIcon, 36165},
    SCommandLook{"Attach", "window-restore", QStyle::SP_TitleBarNormalButton, 36166},
    SCommandLook{"Detach", "window-new", QStyle::SP_TitleBarMaxButton, 36167},
    SCommandLook{"Hide", "window-minimize", QStyle::SP_TitleBarMinButton, 36168},
    SCommandLook{"Tabbed", "view-list-icons", QStyle::SP_FileDialogListView, 36169},
    SCommandLook{"Standalone", "window-new", QStyle::SP_TitleBarNormalButton, 36170},
    SCommandLook{"Documentation", "help-contents", QStyle::SP_DialogHelpButton, 36171},
    SCommandLook{"Explore Working Folder", "folder", QStyle::SP_DirIcon, 36172},
    SCommandLook{"Export Support Files", "document-send", QStyle::SP_DriveFDIcon, 36173},
    SCommandLook{"About", "help-about", QStyle::SP_MessageBoxInformation, 36174},
    SCommandLook{"Show Panel", "view-restore", QStyle::SP_TitleBarNormalButton, 36175},
};

// Goes through the table from the top, so the first of two equal captions would win. The result
// points into the constant table and stays valid; it is null for an unknown caption, which both
// callers test.
const SCommandLook* FindLook(const QString& caption)
{
    for (const SCommandLook& look : kLooks)
        if (caption == QLatin1String(look.caption))
            return &look;
    return nullptr;
}

QIcon LookIcon(const QString& caption)
{
    const SCommandLook* const pLook = FindLook(caption);
    // A caption without a row gets an empty icon, and its button or entry still shows its text.
    if (pLook == nullptr)
        return {};
    // The fallback is fetched from the style before the theme is asked, so the application object
    // has to exist before a ribbon is built.
    return QIcon::fromTheme(QString::fromLatin1(pLook->themeName), QApplication::style()->standardIcon(pLook->fallback));
}

// The pictures of a procedure's validation state: not validated, valid, invalid.
QIcon ValidationIcon(int nImage)
{
    QStyle* const pStyle = QApplication::style();
    // Any number other than 1 and 2, a negative one included, gets the question mark.
    switch (nImage) {
    case 1:
        return QIcon::fromTheme(QStringLiteral("emblem-ok"), pStyle->standardIcon(QStyle::SP_DialogApplyButton));
    case 2:
        return QIcon::fromTheme(QStringLiteral("dialog-error"), pStyle->standardIcon(QStyle::SP_MessageBoxCritical));
    default:
        return QIcon::fromTheme(QStringLiteral("dialog-question"), pStyle->standardIcon(QStyle::SP_MessageBoxQuestion));
    }
}

// Keeps a menu open when one of its check entries is clicked: the entry toggles in place.
class CKeepOpenOnCheck : public QObject {
public:
    // The menu becomes the filter's parent and deletes it, which is why a plain reference to the
    // menu is enough here.
    explicit CKeepOpenOnCheck(QMenu& menu) : QObject(&menu), m_menu(menu) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Only the release of a mouse button is caught; a choice made with the keyboard goes on to
        // QMenu and is handled there as usual.
        if (pWatched == &m_menu && pEvent->type() == QEvent::MouseButtonRelease) {
            // The event's position and actionAt both use the menu's own coordinates. Between or
            // beside entries the result is null, and the release takes the normal path.
            QAction* const pAction = m_menu.actionAt(static_cast<QMouseEvent*>(pEvent)->position().toPoint());
            if (pAction != nullptr && pAction->isCheckable() && pAction->isEnabled()) {
                // Triggering a checkable action flips its check mark and emits toggled, the signal
                // through which FillPanelsMenu reports the change.
                pAction->trigger();
                // The release must not reach QMenu as well: it would activate the entry itself and
                // close the menu.
                return true;
            }
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    QMenu& m_menu;
};

}  // namespace

// The whole gallery is one list widget set into the menu as a single action, so headers, visible
// rows and scrolling are the list's affair.
void FillGalleryMenu(QMenu& menu, const SGalleryContent& content, std::function<void(int)> onChoose)
{
    // The action of an earlier fill is a child of the menu and is deleted here together with its
    // list, so repeated fills do not pile up.
    menu.clear();
    auto* const pList = new QListWidget;   // the widget action takes it
    pList->setObjectName(QStringLiteral("Gallery"));
    pList->setFrameShape(QFrame::NoFrame);
    pList->setIconSize(QSize(16, 16));
    QFont headerFont = pList->font();
    headerFont.setBold(true);
    int nGroups = 0;
    for (const SGalleryGroup& group : content.groups) {
        // Naming the list as parent appends the item to it. A header gets no index in its user
        // data, and the click handler below knows it by that.
        auto* const pHeader = new QListWidgetItem(QString::fromStdWString(group.strCaption), pList);
        pHeader->setFlags(Qt::ItemIsEnabled);   // readable, not selectable
        pHeader->setFont(headerFont);
        ++nGroups;
        for (const SGalleryEntry& entry : group.entries) {
            auto* const pItem = new QListWidgetItem(QString::fromStdWString(entry.strCaption), pList);
            // The index travels with the item because rows do not match it: with a header above
            // entries 0 and 1 and a second header above entry 2, entry 2 stands in row 4.
            pItem->setData(Qt::UserRole, entry.nIndex);
            // A negative index marks a placeholder: it is shown as plain text, without picture or
            // check box, and cannot be selected.
            if (entry.nIndex < 0) {
                pItem->setFlags(Qt::ItemIsEnabled);
                continue;
            }
            pItem->setIcon(ValidationIcon(entry.nImage));
            pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The check box is display alone. The flags above leave out ItemIsUserCheckable, so a
            // click on the box does not flip it but counts as choosing the entry.
            if (content.bCheckEntries)
                pItem->setCheckState(entry.bChecked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // nRows counts entries, and every header is added on top. With nRows 5, two groups and ten
    // entries, the smaller of 5 + 2 and 12 is taken, so seven rows show; a short list shows all
    // its rows.
    const int nShown = std::min(content.nRows + nGroups, pList->count());
    // The heights are summed row by row, since the bold headers need not be as high as the
    // entries.
    int nHeight = 0;
    for (int i = 0; i < nShown; ++i)
        nHeight += pList->sizeHintForRow(i);
    pList->setVerticalScrollBarPolicy(content.bScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    pList->setFixedHeight(nHeight + 2 * pList->frameWidth());
    // The scroll bar's width is added so that it does not take room from the longest caption: a
    // column of 150 and a bar of 16 give 150 + 24 + 16 = 190.
    pList->setMinimumWidth(pList->sizeHintForColumn(0) + 24 + (content.bScrolls ? pList->verticalScrollBar()->sizeHint().width() : 0));
    // The handler keeps its own copy of onChoose, as it runs long after this function has
    // returned. The connection ends when the list or the menu is destroyed.
    QObject::connect(pList, &QListWidget::itemClicked, &menu, [&menu, onChoose](QListWidgetItem* pItem) {
        const int nIndex = pItem->data(Qt::UserRole).toInt();
        // The validity test is needed beside the sign test: a header's missing data converts to 0,
        // which would pass for the entry with index 0.
        if (!pItem->data(Qt::UserRole).isValid() || nIndex < 0)
            return;
        // A click inside the embedded list does not close the menu by itself. It is closed before
        // the call, so that a window opened by onChoose does not compete with an open popup.
        menu.close();
        if (onChoose)
            onChoose(nIndex);
    });
    auto* const pAction = new QWidgetAction(&menu);
    pAction->setDefaultWidget(pList);
    menu.addAction(pAction);
}

void FillPanelsMenu(QMenu& menu, const std::vector<SPanelMenuEntry>& entries, std::function<void(int, bool)> onToggle)
{
    // Deletes the old actions and their connections with them, so after a refill one click still
    // gives one call.
    menu.clear();
    const char* const kFiltered = "keepsOpenOnCheck";
    // The filter belongs to the menu and outlives clear(), so a property on the menu records that
    // it is there; without it each refill would install another.
    if (!menu.property(kFiltered).toBool()) {
        menu.installEventFilter(new CKeepOpenOnCheck(menu));   // owned by the menu
        menu.setProperty(kFiltered, true);
    }
    for (const SPanelMenuEntry& entry : entries) {
        QAction* const pAction = menu.addAction(QString::fromStdWString(entry.strCaption));
        pAction->setCheckable(true);
        // Set before the signal is connected, so that showing the initial state does not call
        // onToggle.
        pAction->setChecked(entry.bChecked);
        // Copied, because the entry belongs to the caller's vector and may be gone by the time the
        // action is toggled.
        const int nIndex = entry.nIndex;
        QObject::connect(pAction, &QAction::toggled, &menu, [onToggle, nIndex](bool bChecked) {
            if (onToggle)
                onToggle(nIndex, bChecked);
        });
    }
}

QString RibbonToolTip(const QString& caption)
{
    const SCommandLook* const pLook = FindLook(caption);
    // An unknown caption ends here, before any catalogue lookup.
    if (pLook == nullptr)
        return {};
    return QString::fromStdWString(CLoadString(pLook->nToolTipId).GetResourceString());
}

CMainRibbon::CMainRibbon(QMainWindow& window)
{
    m_pPages = new QTabWidget(&window);   // the window's menu widget, owned by it
    m_pPages->setObjectName(QStringLiteral("Ribbon"));
    m_pPages->setDocumentMode(true);
    // Needs the tab widget created above, since it puts the File button into that widget's corner.
    MakeFileMenu(m_pPages);
    // MainForm stores the current page as its index, 0 for Home up to 3 for Window, so a changed
    // page order makes a stored number open another page. The File group asks for small buttons;
    // Execute with four keeps large ones, and Views with seven turns small by its count.
    m_pPages->addTab(MakePage(QStringLiteral("Home"), {
        {QStringLiteral("File"), {"New IHDL Project", "Open IHDL...", "Save"}, true},
        {QStringLiteral("Execute"), {"Initialize", "Start", "Stop", "Shutdown"}},
        {QStringLiteral("Views"), {"IHDL", "Dashboard", "Procedure", "Hardware Space", "Dash Board", "Browser", "History"}},
        {QStringLiteral("Mode"), {"Mode"}},
        {QStringLiteral("Panels"), {"Panels"}},
        {QStringLiteral("Find"), {"Find"}},
        {QStringLiteral("Help"), {"Help", "Home Page"}},
    }), QStringLiteral("Home"));
    m_pPages->addTab(MakePage(QStringLiteral("Edit"), {
        {QStringLiteral("Undo"), {"Undo", "Redo"}},
        {QStringLiteral("Edit"), {"Cut", "Copy", "Paste", "Delete", "Select All", "Select None", "Clear All"}},
        {QStringLiteral("Alignment"), {"Align Left", "Align Right", "Align Top", "Align Bottom"}},
        {QStringLiteral("Make Same"), {"Same Width", "Same Height", "Same Size"}},
        {QStringLiteral("Move"), {"Bring To Front", "Send To Back"}},
        {QStringLiteral("Spacing"), {"Horizontal Spacing", "Vertical Spacing"}},
    }), QStringLiteral("Edit"));
    m_pPages->addTab(MakePage(QStringLiteral("View"), {
        {QStringLiteral("View"), {"Grid", "Guide", "Ruler"}},
        {QStringLiteral("Zoom"), {"Zoom", "100 %", "Zoom To Selection", "Show All"}},
        {QStringLiteral("Show/Hide"), {"Full Screen", "Show Panel"}},
        {QStringLiteral("Forth"), {"Command Console"}},
    }), QStringLiteral("View"));
    // Eight channel displays fill small columns of three, three and two; the five window commands
    // take three and two.
    m_pPages->addTab(MakePage(QStringLiteral("Window"), {
        {QStringLiteral("Channel Display"), {"Image", "Image Line", "Spectroscopy", "Oscilloscope", "Monitor",
                                             "Spectrum Analyzer", "Transient Recorder", "Transient Recorder FFT"}},
        {QStringLiteral("Window"), {"Attach", "Detach", "Hide", "Tabbed", "Standalone"}},
    }), QStringLiteral("Window"));
    window.setMenuWidget(m_pPages);

    // The drop-downs: the form fills them before they open.
    for (const char* caption : {"Procedure", "Mode", "Panels", "Help"}) {
        const QString page = QStringLiteral("Home");
        // The result is used without a null test, so each of the four captions has to remain a
        // button of the Home page.
        QToolButton* const pButton = Button(page, QString::fromLatin1(caption));
        pButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu does not take ownership; the button as parent is what deletes the menu.
        pButton->setMenu(new QMenu(pButton));
    }
    // The panels a person may have closed, shown again.
    QToolButton* const pShow = Button(QStringLiteral("View"), QStringLiteral("Show Panel"));
    pShow->setPopupMode(QToolButton::InstantPopup);
    pShow->setMenu(new QMenu(pShow));
    // The entries have to exist once the constructor ends: ConnectShellCommands connects those it
    // finds in this menu. ShowPanel tells them apart by their text, so a caption changed in the
    // list has to change there too.
    for (const wchar_t* caption : kShowPanelEntries)
        pShow->menu()->addAction(QString::fromWCharArray(caption));
    // Unlike the other three Home drop-downs, Help gets its fixed entries right here.
    QMenu* const pHelp = Button(QStringLiteral("Home"), QStringLiteral("Help"))->menu();
    for (const char* caption : {"Documentation", "Explore Working Folder", "Export Support Files", "About"}) {
        QAction* const pAction = pHelp->addAction(LookIcon(QString::fromLatin1(caption)), QString::fromLatin1(caption));
        pAction->setToolTip(RibbonToolTip(pAction->text()));
        // Help entries share the map with the File menu, so FileItem finds both; a caption used in
        // both menus would leave only the later one to be found.
        m_fileItems[pAction->text()] = pAction;
    }
    // QMenu shows no tool tips for its entries unless told to.
    pHelp->setToolTipsVisible(true);
}

QWidget* CMainRibbon::MakePage(const QString& page, const std::vector<SGroup>& groups)
{
    auto* const pScroll = new CRibbonPageArea;   // the tab widget takes it
    pScroll->setObjectName(page + QStringLiteral("Page"));
    pScroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the width of the area; the stretch at the row's end then takes the
    // spare room and the groups stay at the left.
    pScroll->setWidgetResizable(true);
    pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed in height, the area gets exactly what its size hint reports, while its width follows
    // the window.
    pScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* const pPage = new QWidget;
    auto* const pRow = new QHBoxLayout(pPage);
    pRow->setContentsMargins(4, 2, 4, 2);
    pRow->setSpacing(2);
    for (const SGroup& group : groups) {
        auto* const pGroup = new QFrame(pPage);
        pGroup->setObjectName(group.caption);
        pGroup->setFrameShape(QFrame::StyledPanel);
        auto* const pColumn = new QVBoxLayout(pGroup);
        pColumn->setContentsMargins(2, 2, 2, 1);
        pColumn->setSpacing(0);
        // A large group lays its buttons out as small ones, three to a column, as ribbons do.
        const bool bSmall = group.bSmall || group.buttons.size() > kLargeButtonsPerGroup;
        auto* const pButtons = new QGridLayout;
        pButtons->setSpacing(0);
        int nIndex = 0;
        for (const char* caption : group.buttons) {
            const QString text = QString::fromLatin1(caption);
            auto* const pButton = new QToolButton(pGroup);
            pButton->setText(text);
            pButton->setObjectName(text);
            pButton->setIcon(LookIcon(text));
            pButton->setIconSize(bSmall ? QSize(16, 16) : QSize(24, 24));
            pButton->setToolButtonStyle(bSmall ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
            pButton->setAutoRaise(true);
            pButton->setToolTip(RibbonToolTip(text));
            // Small buttons run down a column before starting the next. Of seven, the one with
            // index 4 goes to row 4 % 3 = 1 and column 4 / 3 = 1, and the last, index 6, to row 0
            // of column 2. Large buttons stay in a single row.
            if (bSmall)
                pButtons->addWidget(pButton, nIndex % kSmallButtonsPerColumn, nIndex / kSmallButtonsPerColumn, Qt::AlignLeft);
            else
                pButtons->addWidget(pButton, 0, nIndex);
            // A caption is never cut: the button is never narrower than its text, whatever font
            // and drop-down arrow it is given later; a narrow window scrolls the page instead.
            pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The page is part of the key, so two pages may use the same caption; within one page
            // a repeated caption would replace the earlier button in the map. The map does not own
            // the button.
            m_buttons[{page, text}] = pButton;
            ++nIndex;
        }
        pColumn->addLayout(pButtons);
        pColumn->addStretch(1);   // the group names line up along the foot
        auto* const pCaption = new QLabel(group.caption, pGroup);
        pCaption->setAlignment(Qt::AlignCenter);
        pCaption->setEnabled(false);   // drawn greyed, as a group's name
        pColumn->addWidget(pCaption);
        pRow->addWidget(pGroup);
        m_groups[page].push_back(group.caption);
    }
    pRow->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires. The area takes ownership of the
    // page, and its height is measured from the page from now on.
    pScroll->setWidget(pPage);
    return pScroll;
}

void CMainRibbon::MakeFileMenu(QWidget* parent)
{
    auto* const pFile = new QToolButton(parent);
    pFile->setObjectName(QStringLiteral("FileMenuButton"));
    pFile->setText(QStringLiteral("File"));
    pFile->setPopupMode(QToolButton::InstantPopup);
    m_pFileMenu = new QMenu(pFile);
    m_pFileMenu->setToolTipsVisible(true);
    // The size has to follow the list: with fewer than 13 captions the rest would be null pointers
    // and show up as blank entries.
    constexpr std::array<const char*, 13> kItems{
        "New IHDL Project", "New Procedure Space", "Open IHDL...", "Open Procedure Space...", "Open Session...",
        "Save", "Save IHDL Project", "Save IHDL Project As...", "Save Procedure As...", "Save Session...",
        "Print", "Close", "Exit"};
    for (const char* caption : kItems) {
        const QString text = QString::fromLatin1(caption);
        // The separators split the menu into sections of five, five, two and one entries.
        if (text == QLatin1String("Save") || text == QLatin1String("Print") || text == QLatin1String("Exit"))
            m_pFileMenu->addSeparator();
        QAction* const pAction = m_pFileMenu->addAction(LookIcon(text), text);
        pAction->setToolTip(RibbonToolTip(text));
        // A menu entry is an object apart from the ribbon button of the same caption: "Save" here
        // and "Save" on the Home page have to be connected separately.
        m_fileItems[text] = pAction;
    }
    pFile->setMenu(m_pFileMenu);
    pFile->setMinimumWidth(pFile->sizeHint().width() + 12);
    // The tab widget reserves a corner widget's size hint, not its minimum width: a plain button
    // would overlap the first tab, so it sits in a box whose hint includes the widened button.
    auto* const pCorner = new QWidget(parent);
    auto* const pRow = new QHBoxLayout(pCorner);
    pRow->setContentsMargins(0, 0, 4, 0);
    pRow->addWidget(pFile);
    m_pPages->setCornerWidget(pCorner, Qt::TopLeftCorner);
}

// Both names must match exactly. The search does not add a missing key, as the map's index
// operator would.
QToolButton* CMainRibbon::Button(const QString& page, const QString& caption) const
{
    const auto found = m_buttons.find({page, caption});
    return found == m_buttons.end() ? nullptr : found->second;
}

// Returns a copy, which the caller may change freely; an unknown page gives an empty list.
std::vector<QString> CMainRibbon::GroupCaptions(const QString& page) const
{
    const auto found = m_groups.find(page);
    return found == m_groups.end() ? std::vector<QString>{} : found->second;
}

// Also finds the entries of the Help drop-down, which the constructor enters in the same map.
QAction* CMainRibbon::FileItem(const QString& caption) const
{
    const auto found = m_fileItems.find(caption);
    return found == m_fileItems.end() ? nullptr : found->second;
}

}  // namespace App
