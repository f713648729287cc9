/*
 * Shows the settings of one axis's curve groups as tabs and carries them between the tabs, the
 * groups and the curve dialog's records. Open stores graph, dialog, pane and axis, lets
 * CommonConstruct match the pages to the groups, creates the window if there is none and shows it.
 * The Close button, the close box and Escape meet in OnClose, which validates, saves and hides;
 * Reset saves and hides without validating. While a window exists its tabs parent the pages, so
 * the page list holds guarded pointers, and DropGonePages purges null ones before pages are
 * rebuilt, saved or given tabs.
 */
#include "orvane/graphframe/CurveAttribPropertySheet.h"

#include <functional>
#include <memory>

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "orvane/chart/GraphWnd.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/graphframe/GraphCurveAttribDlg.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace curve_attrib_sheet {

// The sheet's window: Enter validates the page shown, closing goes through the sheet.
class CSheetWindow : public QDialog {
public:
    CSheetWindow(CCurveAttribPropertySheet& sheet, QWidget* parent) : QDialog(parent), m_sheet(sheet) {}

    void reject() override { m_sheet.OnClose(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QDialog clicks its default button on Enter, and a push button inside a dialog is
        // auto-default, so Enter could close the sheet. Escape still reaches QDialog, which calls
        // reject.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_sheet.ValidateActivePage();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // An accepted close event would hide the window even when validation fails; ignoring it
        // leaves the hiding to OnClose.
        event->ignore();
        m_sheet.OnClose();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        // Unset until Create has stored the window and the button, so earlier resizes skip it.
        if (m_onResize)
            m_onResize();
    }

public:
    std::function<void()> m_onResize;

private:
    CCurveAttribPropertySheet& m_sheet;
};

// The tab text of a group: the label of the page it shows, else its number.
std::wstring GroupName(const CChartCurveGroup* group, int index)
{
    // Stays empty when the group is of another kind, has no page or has a page without a label;
    // index 0 then reads "Group 1".
    std::wstring label;
    if (const auto* pageGroup = dynamic_cast<const CKyvPageCurveGroup*>(group))
        if (const CKyvPageItem* item = pageGroup->GetPageItem(); item != nullptr && item->GetPage() != nullptr)
            item->GetPage()->GetLabel(label);
    return label.empty() ? platform::Format(L"Group %d", index + 1) : label;
}

// Every main frame makes its sheet through this.
[[maybe_unused]] const bool kServiceRegistered = [] {
    SetCurveAttributeServiceCreator([] { return std::make_unique<CCurveAttribPropertySheet>(); });
    return true;
}();

}  // namespace curve_attrib_sheet

CCurveAttribPropertySheet::CCurveAttribPropertySheet() : CEventNode(L"CCurveAttribPropertySheet") {}

CCurveAttribPropertySheet* CCurveAttribPropertySheet::Of(const IFrameServices& frame)
{
    return dynamic_cast<CCurveAttribPropertySheet*>(frame.GetDlgCurveAttribute());
}

void CCurveAttribPropertySheet::Open(QWidget* frame, CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis)
{
    // CommonConstruct reads these four values, so they are stored first. It also runs before
    // Create, which gives the finished pages their tabs; with a window already there it adds the
    // tabs itself.
    SetGraphWnd(graph);
    SetCurveDlg(curveDlg);
    SetCurveIndex(curveIndex);
    SetAxis(axis);
    CommonConstruct();
    if (GetWindow() == nullptr)
        Create(frame);
    QDialog* window = GetWindow();
    if (window == nullptr)
        return;
    window->setFocus();
    SetActivePage(0);
    window->show();
}

void CCurveAttribPropertySheet::Reset(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis)
{
    if (GetWindow() == nullptr)
        return;
    // One match out of three is enough to close the sheet. With pane 1 and axis 0 stored, a call
    // for the same graph with (1, -1) or (-1, -1) closes it, while (1, 2) does so only if the
    // curve dialog matches.
    const bool sameGraph = graph != nullptr && GetGraphWnd() == graph;
    const bool sameDialog = curveDlg != nullptr && GetCurveDlg() == curveDlg;
    const bool sameCurve = sameGraph && GetCurveIndex() == curveIndex && (axis == -1 || GetAxis() == axis);
    const bool wholeGraph = sameGraph && curveIndex == -1 && axis == -1;
    if (!sameDialog && !sameCurve && !wholeGraph)
        return;
    SavePersistance();
    GetWindow()->hide();
}

CCurveAttribPropertySheet::~CCurveAttribPropertySheet()
{
    // Detaches the pages before the window dies, so they are still there to delete below; a page
    // that went earlier with its window reads null, which delete ignores.
    DestroyWindow();
    for (const QPointer<CGraphCurveAttribDlg>& page : m_pageList)
        delete page.data();
}

void CCurveAttribPropertySheet::DropGonePages()
{
    std::erase_if(m_pageList, [](const QPointer<CGraphCurveAttribDlg>& page) { return page.isNull(); });
}

CKyvGraphWnd* CCurveAttribPropertySheet::GetKyvGraphWnd() const
{
    return dynamic_cast<CKyvGraphWnd*>(GetGraphWnd());
}

CGraphCurveAttribDlg* CCurveAttribPropertySheet::GetPage(int index) const
{
    // A page deleted along with its window also gives null until DropGonePages removes its entry.
    return index >= 0 && index < GetPageCount() ? m_pageList[static_cast<std::size_t>(index)].data() : nullptr;
}

void CCurveAttribPropertySheet::CommonConstruct()
{
    CKyvGraphWnd* graph = GetKyvGraphWnd();
    const CGraphChart* chart = graph != nullptr ? graph->GetChartAt(m_nCurveIndex) : nullptr;
    const CChartYAxis* axis = chart != nullptr ? chart->GetYAxis(m_nAxis) : nullptr;
    if (axis == nullptr)
        return;
    // Null entries would count as pages and be dereferenced below, so they go before the list is
    // compared with the groups.
    DropGonePages();
    const int groups = axis->GetGroupSize();
    // Pages come and go at the end of the list, so page i stays with group i: for 3 groups, 5
    // pages lose the last two, and a single page is joined by those for groups 1 and 2.
    while (GetPageCount() > groups) {
        CGraphCurveAttribDlg* last = m_pageList.back().data();
        m_pageList.pop_back();
        RemoveChild(last);
        delete last;
    }
    while (GetPageCount() < groups) {
        auto* page = new CGraphCurveAttribDlg(curve_attrib_sheet::GroupName(axis->GetGroupAt(GetPageCount()), GetPageCount()));
        AppendChild(page);
        m_pageList.emplace_back(page);
        // Without a window the page waits for Create to give it a tab. The tab text is left empty
        // because the loop below names every tab.
        if (m_pages != nullptr) {
            m_pages->addTab(page, QString());
            page->ConnectListner();
        }
    }
    std::vector<SPersistanceInfo>* records = m_pCurveDlg != nullptr ? &m_pCurveDlg->GetPersistanceInfo() : nullptr;
    // Resizing keeps the leading records, drops surplus ones and appends fresh ones for
    // SetPageInfo to fill.
    if (records != nullptr && static_cast<int>(records->size()) != groups)
        records->resize(static_cast<std::size_t>(groups));
    for (int i = 0; i < groups; ++i) {
        CGraphCurveAttribDlg& page = *GetPage(i);
        // SetPageInfo reads the group and the graph back from the page, so the page is bound to
        // them first.
        page.SetChartInfo(graph, m_nCurveIndex, m_nAxis, i);
        if (records != nullptr)
            SetPageInfo(page, (*records)[static_cast<std::size_t>(i)]);
        page.UpdateControls();
        const std::wstring name = curve_attrib_sheet::GroupName(axis->GetGroupAt(i), i);
        page.SetCaption(name);
        if (m_pages != nullptr)
            m_pages->setTabText(m_pages->indexOf(&page), QString::fromStdWString(name));
    }
    SetActivePage(0);
}

void CCurveAttribPropertySheet::SetPageInfo(CGraphCurveAttribDlg& page, SPersistanceInfo& info)
{
    using namespace NGraphPageRules;
    const CChartCurveGroup* group = page.GetGroup();
    if (group == nullptr)
        return;
    const int count = group->GetCurveSize();
    // The curve count is the only sign of a stale record; if curves change while their number
    // stays the same, the remembered settings are kept.
    if (info.nCurveCount != count) {
        info.strShowCurves.clear();
        info.strAverage.clear();
        info.nCurveCount = count;
        std::vector<int> visible;
        for (int i = 0; i < count; ++i)
            if (const CChartCurve* curve = group->GetAtCurve(i); curve != nullptr && curve->GetVisible() != 0)
                visible.push_back(i);
        const int start = page.GetGraphWnd() != nullptr ? page.GetGraphWnd()->GetDisplayedCurveStartIndex() : 1;
        // Of 4 curves with 0 and 2 visible, the list {0, 2} is shorter than 4, so list mode gets a
        // text. With all 4 visible, or no curves at all, the text stays empty and the mode is
        // show-all. A null curve counts as hidden.
        if (static_cast<int>(visible.size()) != count) {
            info.strShowCurves = CurveListText(visible, start);
            info.nShowMode = kShowList;
        } else {
            info.nShowMode = kShowAll;
        }
        // The average mode survives the rebuild; only its text is made anew.
        if (info.nAverageMode == kAverageShown)
            info.strAverage = info.strShowCurves;
        info.bAverageVisible = group->GetAvgerageCurveVisible() != 0 ? 1 : 0;
    }
    page.SetPageInfo(info);
}

void CCurveAttribPropertySheet::SavePersistance()
{
    // Without pages there is nothing to save; the stored dialog is not even looked at.
    DropGonePages();
    if (m_pCurveDlg == nullptr || GetPageCount() == 0)
        return;
    std::vector<SPersistanceInfo>& records = m_pCurveDlg->GetPersistanceInfo();
    // Records pair with pages by index alone, so unequal counts would put settings on the wrong
    // group.
    if (static_cast<int>(records.size()) != GetPageCount())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CGraphCurveAttribDlg& page = *GetPage(i);
        SPersistanceInfo& info = records[static_cast<std::size_t>(i)];
        // Filled before the group is looked up, so the record keeps the settings even when the
        // page has no group.
        page.GetPageInfo(info);
        CChartCurveGroup* group = page.GetGroup();
        if (group == nullptr)
            continue;
        group->SetShowCurveSelection(info.nShowMode);
        group->SetShowCurveText(info.strShowCurves);
        group->SetAvgCheck(info.bAverageVisible);
        if (CChartAverageCurve* average = group->GetAvgerageCurve()) {
            average->SetAvgCurveText(info.strAverage);
            // Hands the average its current selection back, so only the mode is new.
            average->SetAvgCurveSelection(average->GetSelection(), info.nAverageMode);
        }
    }
}

void CCurveAttribPropertySheet::UpdateControls()
{
    // Tests that the window exists, not that it is visible: a hidden sheet is refreshed too.
    if (m_window == nullptr)
        return;
    for (int i = 0; i < GetPageCount(); ++i)
        if (CGraphCurveAttribDlg* page = GetPage(i))
            page->UpdateControls();
}

bool CCurveAttribPropertySheet::ValidateActivePage()
{
    // An active index of -1 gives no page, which counts as valid, so an empty sheet can close.
    CGraphCurveAttribDlg* page = GetPage(GetActiveIndex());
    return page == nullptr || page->Validate();
}

void CCurveAttribPropertySheet::OnClose()
{
    if (!ValidateActivePage())
        return;
    SavePersistance();
    if (m_window != nullptr)
        m_window->hide();
}

int CCurveAttribPropertySheet::DoModal()
{
    if (m_window == nullptr)
        return IDCANCEL;
    const int result = GetUserDialogs().DoModal(*m_window);
    // Runs whatever the result, so a cancelled dialog keeps its settings as well.
    SavePersistance();
    return result;
}

BOOL CCurveAttribPropertySheet::Create(QWidget* parent)
{
    if (parent == nullptr || m_window != nullptr)
        return FALSE;
    // The parent deletes the window along with itself; the guarded pointers then read null.
    auto* window = new curve_attrib_sheet::CSheetWindow(*this, parent);
    window->setModal(false);
    window->setWindowTitle(QString::fromWCharArray(kCaption));
    auto* layout = new QVBoxLayout(window);
    auto* pages = new QTabWidget(window);
    // One row of tabs, scrolled when they do not fit.
    pages->setUsesScrollButtons(true);
    layout->addWidget(pages);
    // The Close button is in no layout; this strip leaves room for it below the tabs.
    layout->addSpacing(30);
    // OK, Apply and Help have no place here; Cancel becomes Close.
    auto* close = new QPushButton(QString::fromWCharArray(kCloseText), window);
    QObject::connect(close, &QPushButton::clicked, window, [this] { OnClose(); });
    m_window = window;
    m_pages = pages;
    m_close = close;
    window->m_onResize = [this] { PlaceCloseButton(); };
    DropGonePages();
    for (int i = 0; i < GetPageCount(); ++i) {
        CGraphCurveAttribDlg* page = GetPage(i);
        pages->addTab(page, QString::fromStdWString(page->GetCaption()));
        page->ConnectListner();
    }
    PlaceCloseButton();
    return TRUE;
}

void CCurveAttribPropertySheet::PlaceCloseButton()
{
    if (m_window == nullptr || m_close == nullptr)
        return;
    const QSize size = m_close->sizeHint();
    // In a 400 by 300 window an 80 by 24 button lands at x = 400 - 7 - 80 = 313 and y = 300 - 24 -
    // 6 = 270.
    m_close->setGeometry(m_window->width() - kCloseRightMargin - size.width(), m_window->height() - size.height() - 6, size.width(),
                         size.height());
    m_close->setEnabled(true);
}

void CCurveAttribPropertySheet::DestroyWindow()
{
    // The pages stay with the sheet.
    if (m_pages != nullptr) {
        while (m_pages->count() > 0) {
            QWidget* page = m_pages->widget(0);
            m_pages->removeTab(0);
            // removeTab leaves the page a child of the tab widget's inner stack; without this it
            // would be deleted with the window.
            page->setParent(nullptr);
        }
    }
    // The guarded window, tab and button pointers turn null by themselves, which lets Create run
    // again.
    delete m_window.data();
}

void CCurveAttribPropertySheet::SetActivePage(int index)
{
    if (m_pages != nullptr && index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

int CCurveAttribPropertySheet::GetActiveIndex() const
{
    // Before there are tabs the first page stands in as the active one, so validation still has a
    // page to check.
    if (m_pages == nullptr)
        return GetPageCount() > 0 ? 0 : -1;
    return m_pages->currentIndex();
}

void CCurveAttribPropertySheet::SetGraphWnd(CGraphWnd* graph)
{
    // Both fields change together: GetGraphWnd tests the guard but returns the typed pointer.
    m_graph = graph;
    m_pGraphWnd = graph;
}

CGraphWnd* CCurveAttribPropertySheet::GetGraphWnd() const
{
    return m_graph != nullptr ? m_pGraphWnd : nullptr;
}
