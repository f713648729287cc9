// The dashboard as the operator uses it: panels per workbench and procedure space, moved and sized
// with the mouse, docked, a composite's procedure menu, and the layout written and read back.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDockWidget>
#include <QMenu>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/DashBoardChildContainer.h"
#include "app/DashBoardCtrl.h"
#include "app/DashBoardCtrlChild.h"
#include "app/DashBoardForm.h"
#include "app/DashboardTabPage.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/MainForm.h"
#include "app/MainFormGalleries.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/WorkBenchForm.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "platform/testing/TestFolder.h"

namespace App {
namespace {

using app_test::RunEventsUntil;
// The descriptors built in Add() and the hand-made pages both use this location, so the items'
// parameters and the pages agree that they belong on the dashboard.
constexpr int kDash = KzoItemPropertyPageBase::kDashboardLocation;
// The item property that decides whether a panel is shown. Tests write it as a bool and read it
// back as an int32_t; TilePage records changes of this one identifier alone.
constexpr int32_t kShown = KzoParams::Common::kShowInDashboard;
// Drag points and expected sizes are computed from the class's own border and title sizes, so the
// tests hold if those constants change.
constexpr int kBorder = DashBoardCtrlChild::kBorderWidth;
constexpr int kTitle = DashBoardCtrlChild::kTitleHeight;
// A kind whose registered page records what it hears.
constexpr EKzoItemType kTileKind = kItemScanMonitor;

// A kind's own dashboard page of fixed content: it records the senders of parameter 3.
class TilePage : public KzoItemPropertyPageBase {
public:
    // The 160 by 80 set here is the size a new panel is built around: the dragging test expects
    // the panel to start at PanelSize(160, 80).
    explicit TilePage(int nPosition)
    {
        SetDisplayLocation(nPosition);
        resize(160, 80);
    }
    // Stores the object and builds no controls, so the page keeps its fixed content and size
    // whatever parameters the item has.
    void CreatePropetyPage(CKzoItemObject* pObject) override { SetPagePtr(pObject); }
    // Counts the calls and opens nothing, so the reading test can tell a page that was asked for
    // its advanced part (1) from one that was not (0).
    void ShowAdvancedPage() override { ++nAdvanced; }
    int nAdvanced = 0;
    // The sender is noted first and the base class then handles the change, with its result passed
    // on, so recording does not alter how the page behaves.
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override
    {
        if (nIdentifier == kShown)
            heard.push_back(sender.nSender);
        return KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender);
    }
    // Senders in order of arrival. The procedure menu test compares the last one with the page's
    // own sender number.
    std::vector<intptr_t> heard;
};

// A composite's page as the container pages make it: a child container with a panel per inner item.
class CompositeTile : public KzoItemPropertyPageBase {
public:
    // Builds the whole tile at once: a container filling the page, then one panel per child. If no
    // container can be made the page stays empty and m_pContainer stays null, which resizeEvent
    // has to allow for.
    CompositeTile(int nPosition, const std::vector<CKzoItemObject*>& children)
    {
        SetDisplayLocation(nPosition);
        resize(360, 240);
        m_pContainer = CreateDashboardContainer(this);
        if (m_pContainer == nullptr)
            return;
        // Qt holds back the resize event of a widget that is not shown yet, so the container gets
        // the page's rectangle here and does not wait for resizeEvent.
        m_pContainer->GetWidget()->setGeometry(rect());
        int nTop = 3;
        // Panels are stacked from top to bottom. The first starts at 3 and the second at 3 + the
        // first panel's height + 6, so neighbours keep a gap of 6 pixels.
        for (CKzoItemObject* pChild : children) {
            auto pPage = std::make_unique<TilePage>(nPosition);
            pPage->SetPagePtr(pChild);
            // AddPage takes over the page, and pPage is empty after this call. The next offset
            // therefore has to come from the returned panel, whose height also includes the title
            // and border.
            QWidget* const pPanel = m_pContainer->AddPage(std::move(pPage), pChild->GetItem()->GetName(), pChild, nTop);
            nTop += pPanel->height() + 6;
        }
    }
    // Keeps the container as large as the page when the panel around it is sized by the mouse or
    // by a layout that is read. The event can also reach a page that has no container.
    void resizeEvent(QResizeEvent*) override
    {
        if (m_pContainer != nullptr)
            m_pContainer->GetWidget()->setGeometry(rect());
    }
    // Null until the constructor has made the container, and still null afterwards if none was
    // made.
    IDashboardContainer* m_pContainer = nullptr;
};

// The document's editor form hands the dashboard its element.
class DashboardLayoutForm : public IModelEditorForm {
public:
    // Keeps a reference, so the dashboard must outlive this editor. The tests ensure it by making
    // the editor a local while the fixture owns the dashboard until TearDown.
    explicit DashboardLayoutForm(DashBoardForm& form) : m_form(form) {}
    // This and the next three methods give neutral answers: not detached, no bounds, no widget.
    // Only the two layout methods pass anything on.
    int GetDetached() const override { return 0; }
    QRect GetBounds() const override { return {}; }
    void SetPlacement(const QRect&) override {}
    QWidget* GetWidget() const override { return nullptr; }
    // The document itself is handed on here, while Written() gives the form a bare writer. Both
    // paths end in the dashboard's own Write.
    void WriteLayoutXml(CUIIHLFile& file) override { m_form.Write(file); }
    void ReadLayout(CUIIHLFile& file) override { m_form.Read(file); }

private:
    DashBoardForm& m_form;
};

// Gives the dashboard's layout as one text. Tests search it for runs of neighbouring attributes
// and compare two such texts as a whole, so a changed writer setting or attribute order shows up
// in their expected strings.
std::wstring Written(DashBoardForm& form)
{
    CTXmlWriter writer;
    writer.SetLineSize(-1);
    writer.Open();
    form.Write(writer);
    return writer.GetXml();
}

// Opens text and stands on its root element.
bool OpenRoot(CTXmlReader& reader, std::wstring& text)
{
    // The reader is given a writable pointer into the caller's string, which is why text is a
    // non-const reference. Callers keep that string alive for as long as they read.
    if (reader.Open(text.data()) != 1 || reader.SetFirstChild() != 1)
        return false;
    // Steps over nodes ahead of the root that are not elements, such as an XML declaration or a
    // comment. Running out of nodes before an element is found gives false.
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (reader.Next() != 1)
            return false;
    }
    return true;
}

// Takes the text by value because the reader needs a writable buffer; the caller's string stays
// usable for a second read or a comparison. The result tells whether a root element was found, not
// whether the form could use each entry.
bool ReadInto(DashBoardForm& form, std::wstring text)
{
    CTXmlReader reader;
    if (!OpenRoot(reader, text))
        return false;
    form.Read(reader);
    return true;
}

// A press at from, a move by the offset and the release, with the left button.
void Drag(QWidget& widget, QPoint from, QPoint by)
{
    // Positions are local to the widget. A panel moved by (50, 40) carries its local points along,
    // so after a title drag the point from lies under the pointer again and the release can use
    // it. After an edge drag the release is back at the start, and the expected sizes count the
    // move alone.
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(&widget, from + by);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, from);
}

// Converts through QString, which gives UTF-8 whatever the locale, for use in failure traces.
std::string Narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

// Sets up a workbench, two procedure spaces and page makers for the kinds under test. A test adds
// items first, then makes a dashboard over them. The hooks set here are global and point into the
// fixture, so TearDown has to take each of them back before the members die.
class DashboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        // kTestKindA is left unregistered on purpose of contrast: its panel gets a generated
        // KzoLayoutPropertyPage, while the kinds registered here get a TilePage whose calls can be
        // counted.
        KzoItemPropertyPage::RegisterPageClass<TilePage>(kTileKind);
        for (EKzoItemType eType : {kItemScanAreaWindow, kItemLmqPLL, kItemPsdAlignmentWindow})
            KzoItemPropertyPage::RegisterPageClass<TilePage>(eType);
        KzoItemPropertyPage::RegisterPageCreator(kItemHWComposite, [this](CKzoItemObject& object, int nPosition) {
            // Inner items are looked up by the composite's address at the moment the page is made.
            // A composite without an entry gets an empty list, and so a tile without inner panels.
            auto pPage = std::make_unique<CompositeTile>(nPosition, m_children[&object]);
            pPage->SetPagePtr(&object);
            return std::unique_ptr<KzoItemPropertyPageBase>(std::move(pPage));
        });
        // Counts each page made, so a test can show that hiding the procedure panel and showing it
        // again reuses the first one.
        DashBoardCtrlChild::SetProcedurePageMaker([this](CKzoItemObject*) {
            ++m_nProcedurePages;
            auto pPage = std::make_unique<TilePage>(kDash);
            pPage->resize(185, 60);
            return std::unique_ptr<KzoItemPropertyPageBase>(std::move(pPage));
        });
        m_workbench->OnInitialUpdate();
        // Layout pages are matched by GUID, so the workbench and each procedure get one. m_inner
        // gets none, because no dashboard page is ever made for it.
        m_workbench->SetGUID(platform::NewGuid());
        m_inner->OnInitialUpdate();
        const wchar_t* const names[] = {L"Scan", L"Approach"};
        // Ids are 1 for "Scan" and 2 for "Approach". The workbench's page is written with Id 0, so
        // the three pages can be told apart even in a layout without GUIDs.
        for (int i = 0; i < 2; ++i) {
            m_procedures[i]->OnInitialUpdate();
            m_procedures[i]->SetGUID(platform::NewGuid());
            m_procedures[i]->SetId(i + 1);
            m_procedures[i]->SetTitle(names[i]);
            m_procedures[i]->SetOpen(true);
        }
    }

    void TearDown() override
    {
        // The dashboards go first: their panels and pages point to the item objects and diagrams
        // that are taken apart below.
        m_dashboards.clear();
        // An empty creator clears a kind's registration. The composite's creator captures this
        // fixture, so leaving it in place would let a later test call into a destroyed object.
        for (EKzoItemType eType : {kTileKind, kItemScanAreaWindow, kItemLmqPLL, kItemPsdAlignmentWindow, kItemHWComposite})
            KzoItemPropertyPage::RegisterPageCreator(eType, {});
        DashBoardCtrlChild::SetProcedurePageMaker({});
        // Each object is taken out of its tree and then parted from its item while the diagrams
        // still exist. The parent check covers an object that is in no tree at this point.
        for (const CTRefPtr<CKzoItemObject>& object : m_objects) {
            if (CTTreeNode* pParent = object->GetParentNode())
                pParent->RemoveChild(*object);
            object->SetItem(nullptr);
        }
        // The recording form and the dispatcher are members, so the global pointers to them are
        // cleared before the fixture is destroyed.
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // An item of the kind in the diagram, with a parameter on the dashboard.
    CKzoItemObject& Add(CKzoModelDiagram& diagram, EKzoItemType eType, const std::wstring& strName, bool bDock = false)
    {
        // Each item gets its own descriptor with one parameter, "Gain", placed on the dashboard,
        // so a generated page has something to show.
        auto info = DescriptorBuilder(eType, strName)
                        .GeneralProperties()
                        .Param(100, L"Gain", KYV_R8, 1, 1.0)
                        .Location(kDash)
                        .Build();
        // Docking is a property of the descriptor and not of the item, and has to be set before
        // the item is created from it.
        info->SetDockStatus(bDock ? 1 : 0);
        // The fixture holds a reference for the whole test, since CreateItem below is given a bare
        // pointer.
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        // Ids count up from 1 across all the diagrams, so no two items of a test share one, and
        // the reading test can use 9999 as an id that nobody has.
        EXPECT_TRUE(object->CreateItem(++m_nNextId, info.get()));
        object->GetItem()->SetName(strName);
        diagram.GetBlockLayer().AppendChild(*object);
        // The block layer takes the object and the child list takes its item. The item is looked
        // up first so that it is not listed twice if it is already there.
        const std::list<CKzoItem*>& items = diagram.GetChildItemList();
        if (std::find(items.begin(), items.end(), object->GetItem()) == items.end())
            diagram.AddChildItem(object->GetItem());
        m_objects.push_back(object);
        return *object;
    }

    // A composite holding two inner items, one of them hidden.
    CKzoItemObject& AddComposite(CKzoModelDiagram& diagram, const std::wstring& strName)
    {
        // The inner items go into m_inner and not into the given diagram. Otherwise the dashboard
        // would give them panels of their own beside the composite's.
        CKzoItemObject& first = Add(*m_inner, kTileKind, L"Inner A");
        CKzoItemObject& second = Add(*m_inner, kTileKind, L"Inner B");
        CKzoItemObject& composite = Add(diagram, kItemHWComposite, strName);
        // Must be filled before a dashboard is made over the diagram, because the composite's page
        // reads this list once, in its constructor.
        m_children[&composite] = {&first, &second};
        return composite;
    }

    // Makes a form over the items the workbench holds at this moment; items added later need
    // AddDashBoardItem. A test may hold several forms on the same diagrams. The form is not shown
    // here, so tests that need visible or exposed widgets call show() themselves.
    DashBoardForm& NewDashboard()
    {
        // Holding forms by pointer keeps the returned reference valid when a second dashboard
        // makes the vector grow.
        m_dashboards.push_back(std::make_unique<DashBoardForm>());
        DashBoardForm& form = *m_dashboards.back();
        form.resize(1000, 700);
        form.CreateWorkBenchDashBoardCtrl(m_workbench.Get());
        return form;
    }

    static bool Shown(CKzoItemObject& object)
    {
        // An item without the value counts as shown: the fallback -1 differs from 0. A stored 0
        // gives false and a stored 1 gives true.
        return object.GetItem()->GetPropertyValue<int32_t>(kShown).value_or(-1) != 0;
    }

    // Declared ahead of the diagrams and forms, and so destroyed after them, since members die in
    // reverse order.
    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    CTRefPtr<CKzoModelDiagram> m_workbench{new CKzoModelDiagram(L"HardwareSpace")};
    // Holds the inner items of composites, apart from the workbench that the dashboards show.
    CTRefPtr<CKzoModelDiagram> m_inner{new CKzoModelDiagram(L"HardwareSpace")};
    CTRefPtr<CKzoModelDiagram> m_procedures[2] = {CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram(L"ActionSpace")),
                                                  CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram(L"ActionSpace"))};
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    // Inner items by composite, in the order their panels are stacked.
    std::map<const CKzoItemObject*, std::vector<CKzoItemObject*>> m_children;
    std::vector<std::unique_ptr<DashBoardForm>> m_dashboards;
    int m_nNextId = 0;
    int m_nProcedurePages = 0;
};

// Each side is worked out on its own. For 1000 by 1000, 70% is 700 by 700, cut to the upper bounds
// 600 and 500. For 300 by 300 it is 210, raised to the lower bound 250. For 500 by 600 it is 350
// by 420, which lies within the bounds and stays.
TEST(DashboardRules, ANestedPageTakesSeventyPercentOfItsParentWithinBounds)
{
    struct SCase {
        QSize parent;
        QSize nested;
    };
    const SCase cases[] = {
        {{1000, 1000}, {600, 500}},
        {{300, 300}, {250, 250}},
        {{500, 600}, {350, 420}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.parent.width());
        EXPECT_EQ(DashBoardCtrl::NestedSize(c.parent), c.nested);
    }
}

// In these cases the dock button appears exactly when the panel is outside a composite, and the
// procedure button exactly for a composite. The popup is missing just for a composite at the top
// level.
TEST(DashboardRules, TitleButtonsFollowTheKindAndWhetherThePanelIsInsideAComposite)
{
    using C = DashBoardCtrlChild;
    struct SCase {
        EKzoItemType eType;
        bool bInComposite;
        int nButtons;
    };
    const SCase cases[] = {
        {kItemHWComposite, false, C::kProcedureButton | C::kDockButton},
        {kItemHWComposite, true, C::kPopupButton | C::kProcedureButton},
        {kTestKindA, false, C::kPopupButton | C::kDockButton},
        {kTestKindA, true, C::kPopupButton},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " " << c.bInComposite);
        EXPECT_EQ(C::TitleButtons(c.eType, c.bInComposite), c.nButtons);
    }
    // These kinds get no panel at all. The test of panels by kind checks the same rule on a real
    // form, where FindPanel gives null for a peak search item.
    for (EKzoItemType eType : {kItemPLLPeakSearch, kItemPLLPeakMeasurement, kItemPllMemoryScope})
        EXPECT_FALSE(C::HasPanel(eType)) << eType;
    EXPECT_TRUE(C::HasPanel(kTestKindA));
    for (EKzoItemType eType : {kItemScanAreaWindow, kItemLmqPLL, kItemPsdAlignmentWindow})
        EXPECT_FALSE(C::IsResizableKind(eType)) << eType;
    EXPECT_TRUE(C::IsResizableKind(kTestKindA));
    // The border counts twice in the width but once in the height, because the title bar takes the
    // place of the upper border.
    EXPECT_EQ(C::PanelSize(QSize(100, 50)), QSize(100 + 2 * kBorder, 50 + kTitle + kBorder));
}

// A page whose own size is narrower than its row of buttons needs (made for other fonts).
class NarrowRunBarPage : public KzoItemPropertyPageBase {
public:
    // Puts five buttons in a row and then asks for a width of 160, less than the row needs. A
    // panel that took the page's size as it stands would squeeze the buttons.
    explicit NarrowRunBarPage(int nPosition)
    {
        SetDisplayLocation(nPosition);
        auto* const pRow = new QHBoxLayout(this);
        for (const char* text : {"Start", "Stop", "Pause", "Stop at End", "Save"})
            pRow->addWidget(new QPushButton(QString::fromLatin1(text), this));
        resize(160, 80);
    }
    void CreatePropetyPage(CKzoItemObject* pObject) override { SetPagePtr(pObject); }
};

TEST_F(DashboardTest, APanelIsNeverNarrowerThanItsPagesControlsNeed)
{
    // Replaces the fixture's TilePage for this kind, and so must run before the dashboard makes
    // its pages. The kind is a fixed one, so dragging the edge could not widen a panel that came
    // out too narrow.
    KzoItemPropertyPage::RegisterPageClass<NarrowRunBarPage>(kItemScanAreaWindow);
    CKzoItemObject& object = Add(*m_workbench, kItemScanAreaWindow, L"Scan Area Window");
    DashBoardForm& form = NewDashboard();
    form.resize(1200, 600);
    form.show();
    // The row gets its final widths when the layout is applied on showing, so measuring earlier
    // would compare sizes that are not settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&object);
    ASSERT_NE(pPanel, nullptr);
    const QList<QPushButton*> buttons = pPanel->findChildren<QPushButton*>();
    // The panel's own title buttons are QToolButtons and are not found by this search, so the
    // count covers the page's five buttons alone.
    ASSERT_EQ(buttons.size(), 5);
    for (const QPushButton* pButton : buttons)
        EXPECT_GE(pButton->width(), pButton->sizeHint().width()) << pButton->text().toStdString();
    SaveTestShot(*pPanel, "dashboard_narrow_page");
}

TEST_F(DashboardTest, DraggingTheTitleMovesThePanelAndDraggingItsEdgeSizesItWithItsPage)
{
    CKzoItemObject& object = Add(*m_workbench, kTileKind, L"Lock-in");
    DashBoardForm& form = NewDashboard();
    form.show();
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&object);
    ASSERT_NE(pPanel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Nothing has been dragged yet, so the panel still has the size made from the page's 160 by
    // 80.
    EXPECT_EQ(pPanel->size(), DashBoardCtrlChild::PanelSize(QSize(160, 80)));
    EXPECT_EQ(pPanel->windowTitle(), QStringLiteral("Lock-in"));

    const QPoint start = pPanel->pos();
    // A point at half the title's height, near the left end and away from the buttons at the
    // right, so the press starts a move and not a click.
    const QPoint title(30, kTitle / 2);
    Drag(*pPanel, title, QPoint(50, 40));
    EXPECT_EQ(pPanel->pos(), start + QPoint(50, 40));

    // A drag up and left past the page's edge stops at the edge.
    Drag(*pPanel, title, QPoint(-2000, -2000));
    EXPECT_EQ(pPanel->pos(), QPoint(0, 0));

    // A drag inside the page moves nothing.
    Drag(*pPanel, QPoint(40, kTitle + 20), QPoint(50, 50));
    EXPECT_EQ(pPanel->pos(), QPoint(0, 0));

    const QSize before = pPanel->size();
    // Coordinates count from 0, so the last pixel is width - 1, height - 1. Pressing in this
    // corner sizes both directions at once.
    Drag(*pPanel, QPoint(before.width() - 1, before.height() - 1), QPoint(60, 30));
    EXPECT_EQ(pPanel->size(), before + QSize(60, 30));
    // The right edge alone sizes the width.
    Drag(*pPanel, QPoint(pPanel->width() - 1, kTitle + 30), QPoint(-20, 0));
    // The width has gained 60 and then lost 20, which leaves +40; the height keeps its +30 because
    // the second drag held the right edge alone.
    EXPECT_EQ(pPanel->size(), before + QSize(40, 30));
    ASSERT_NE(pPanel->GetPage(), nullptr);
    // The page has to follow the panel's new size, filling what the title and borders leave free.
    EXPECT_EQ(pPanel->GetPage()->geometry(),
              QRect(kBorder, kTitle, pPanel->width() - 2 * kBorder, pPanel->height() - kTitle - kBorder));
    SaveTestShot(form, "dashboard_dragged");
}

TEST_F(DashboardTest, FixedKindsKeepTheirSizeWhenTheirEdgeIsDragged)
{
    CKzoItemObject& scan = Add(*m_workbench, kItemScanAreaWindow, L"Scan Area");
    DashBoardForm& form = NewDashboard();
    form.show();
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&scan);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_FALSE(pPanel->IsResizable());
    const QSize before = pPanel->size();
    // The same corner drag that adds 60 by 30 to an ordinary panel.
    Drag(*pPanel, QPoint(before.width() - 1, before.height() - 1), QPoint(60, 30));
    EXPECT_EQ(pPanel->size(), before);
}

TEST_F(DashboardTest, PanelsAreMadeByKindWithTheirVisibilityAndDocks)
{
    CKzoItemObject& hidden = Add(*m_workbench, kTileKind, L"Hidden");
    // The flags are cleared before the dashboard exists, so this checks the visibility a panel is
    // created with and not a later change.
    hidden.GetItem()->SetBoolPropertyValue(kShown, false, nullptr);
    CKzoItemObject& scan = Add(*m_workbench, kItemScanAreaWindow, L"Scan Area");
    scan.GetItem()->SetBoolPropertyValue(kShown, false, nullptr);
    CKzoItemObject& pll = Add(*m_workbench, kItemLmqPLL, L"PLL");
    CKzoItemObject& alignment = Add(*m_workbench, kItemPsdAlignmentWindow, L"Alignment");
    // Cleared as for the two items above, yet this kind's panel is expected to be shown below: its
    // first visibility does not follow the parameter.
    alignment.GetItem()->SetBoolPropertyValue(kShown, false, nullptr);
    CKzoItemObject& peak = Add(*m_workbench, kItemPLLPeakSearch, L"Peak");
    CKzoItemObject& docking = Add(*m_workbench, kTileKind, L"Docking", true);
    CKzoItemObject& state = Add(*m_workbench, kItemState, L"Waiting");
    DashBoardForm& form = NewDashboard();
    form.show();
    DashBoardCtrl& ctrl = *form.GetWorkBenchCtrl();

    ASSERT_NE(ctrl.FindPanel(&hidden), nullptr);
    EXPECT_TRUE(ctrl.FindPanel(&hidden)->isHidden());
    ASSERT_NE(ctrl.FindPanel(&scan), nullptr);
    EXPECT_TRUE(ctrl.FindPanel(&scan)->isHidden());
    EXPECT_FALSE(ctrl.FindPanel(&scan)->IsResizable());
    ASSERT_NE(ctrl.FindPanel(&pll), nullptr);
    EXPECT_FALSE(ctrl.FindPanel(&pll)->isHidden());
    EXPECT_FALSE(ctrl.FindPanel(&pll)->IsResizable());
    ASSERT_NE(ctrl.FindPanel(&alignment), nullptr);
    EXPECT_FALSE(ctrl.FindPanel(&alignment)->isHidden());
    EXPECT_EQ(ctrl.FindPanel(&peak), nullptr);

    // A docking kind's page goes into a dock window named by a GUID drawn for the item.
    EXPECT_EQ(ctrl.FindPanel(&docking), nullptr);
    // An item whose descriptor asks for docking gets its dock window as soon as the form is made,
    // without any click.
    ASSERT_EQ(form.GetDockWindows().size(), 1u);
    EXPECT_NE(docking.GetDockPanelID(), GUID{});
    EXPECT_EQ(form.GetDockWindows()[0]->objectName().toStdWString(), platform::GuidToString(docking.GetDockPanelID()));
    EXPECT_EQ(form.GetDockWindows()[0]->windowTitle(), QStringLiteral("Docking"));
    EXPECT_FALSE(form.GetDockWindows()[0]->isHidden());
    // The item's parameter 3 shows and hides its dock through the main form.
    form.ShowDockWindow(&docking, false);
    EXPECT_TRUE(form.GetDockWindows()[0]->isHidden());
    docking.GetItem()->SetName(L"Docking 2");
    // Here the dock holds the page itself, while a panel docked by its button is put into the dock
    // whole. The name was set directly on the item, so the test raises the page's event to tell
    // the dock.
    if (auto* pPage = dynamic_cast<KzoItemPropertyPageBase*>(form.GetDockWindows()[0]->widget()))
        pPage->RaiseNameChangedEvent();
    EXPECT_EQ(form.GetDockWindows()[0]->windowTitle(), QStringLiteral("Docking 2"));

    // A state's container panel is titled with its name; its generated page is no composite page.
    DashBoardCtrlChild* const pState = ctrl.GetContainer()->FindChildPanel(&state);
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->windowTitle(), QStringLiteral("Waiting"));
    ASSERT_NE(pState->GetContainer(), nullptr);
    // The state appears on two levels: an outer container panel, and inside it a panel for the
    // same item. The outer one starts hidden although the item's parameter was never cleared.
    EXPECT_NE(pState->GetContainer()->FindChildPanel(&state), nullptr);
    EXPECT_TRUE(pState->isHidden());

    // A name change renames the panel.
    form.ChangeItemName(&pll, L"PLL 2");
    EXPECT_EQ(ctrl.FindPanel(&pll)->windowTitle(), QStringLiteral("PLL 2"));
    form.RemoveDashBoardItem(&pll);
    EXPECT_EQ(ctrl.FindPanel(&pll), nullptr);
    // The same call removes a panel from the page or, for a docked item, its dock window.
    form.RemoveDashBoardItem(&docking);
    EXPECT_TRUE(form.GetDockWindows().empty());
}

TEST_F(DashboardTest, ThePopupButtonOpensThePagesMenuBelowIt)
{
    // This kind has no registered page, so its panel gets the generated one, which owns the popup
    // menu.
    CKzoItemObject& object = Add(*m_workbench, kTestKindA, L"Generated");
    DashBoardForm& form = NewDashboard();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&object);
    ASSERT_NE(pPanel, nullptr);
    auto* const pPage = dynamic_cast<KzoLayoutPropertyPage*>(pPanel->GetPage());
    ASSERT_NE(pPage, nullptr);
    QToolButton* const pButton = pPanel->GetButton(DashBoardCtrlChild::kPopupButton);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->size(), QSize(13, 13));
    // The buttons stand side by side from the right: 13 pixels wide at width - 17, the popup ends
    // 4 pixels before the edge, and the dock button at width - 30 ends exactly where the popup
    // starts.
    EXPECT_EQ(pButton->x(), pPanel->width() - 17);
    EXPECT_EQ(pPanel->GetButton(DashBoardCtrlChild::kDockButton)->x(), pPanel->width() - 30);
    QTest::mouseClick(pButton, Qt::LeftButton);
    ASSERT_NE(pPage->GetPopupMenu(), nullptr);
    EXPECT_TRUE(pPage->GetPopupMenu()->isVisible());
    // A menu is a window of its own and its position is in screen coordinates, so the button's
    // lower edge has to be mapped to the screen before the two are compared.
    EXPECT_GE(pPage->GetPopupMenu()->pos().y(), pButton->mapToGlobal(QPoint(0, pButton->height())).y());
    // Closes the popup, which would otherwise keep taking the mouse input.
    pPage->GetPopupMenu()->hide();
}

TEST_F(DashboardTest, TheDockButtonDocksThePanelAndThePanelsMenuShowsItUnchecked)
{
    CKzoItemObject& object = Add(*m_workbench, kTileKind, L"Monitor");
    DashBoardForm& form = NewDashboard();
    form.show();
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&object);
    ASSERT_NE(pPanel, nullptr);
    pPanel->move(120, 90);
    // Remembered before docking, since undocking must bring the panel back to exactly this
    // rectangle.
    const QRect place = pPanel->geometry();
    std::vector<SPanelItem> items = form.PanelItems();
    std::vector<SPanelMenuEntry> entries = PanelsMenuContent(items);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].bChecked);

    QTest::mouseClick(pPanel->GetButton(DashBoardCtrlChild::kDockButton), Qt::LeftButton);
    // Docked and visible are separate states: a docked panel still counts as visible, although its
    // menu entry is shown unchecked.
    EXPECT_TRUE(form.CheckDocked(&object));
    EXPECT_TRUE(form.CheckVisibility(&object));
    ASSERT_EQ(form.GetDockWindows().size(), 1u);
    // The whole panel moves into the dock, so the pointer stays valid and the same widget can
    // return to the page later.
    EXPECT_EQ(form.GetDockWindows()[0]->widget(), pPanel);
    items = form.PanelItems();
    entries = PanelsMenuContent(items);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].strCaption, L"Monitor");
    EXPECT_FALSE(entries[0].bChecked);

    // Checking the entry again takes the panel out of its dock, back to its place.
    EXPECT_EQ(form.PanelItemObject(entries[0].nIndex), &object);
    form.SetDocked(form.PanelItemObject(entries[0].nIndex), false);
    EXPECT_FALSE(form.CheckDocked(&object));
    EXPECT_TRUE(form.GetDockWindows().empty());
    // Undocking has to give the panel its old parent as well as its old rectangle, which is
    // relative to that parent.
    EXPECT_EQ(pPanel->parentWidget(), form.GetWorkBenchCtrl()->GetContainer());
    EXPECT_EQ(pPanel->geometry(), place);
}

TEST_F(DashboardTest, TheProcedureMenuSwitchesTheChildrenAndTheProcedurePanel)
{
    CKzoItemObject& composite = AddComposite(*m_workbench, L"Head");
    DashBoardForm& form = NewDashboard();
    form.show();
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&composite);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(pPanel->GetButtons(), DashBoardCtrlChild::kProcedureButton | DashBoardCtrlChild::kDockButton);
    // In the order the tile added them: index 0 is "Inner A" and index 1 is "Inner B".
    const std::vector<DashBoardCtrlChild*> children = pPanel->ChildPanels();
    ASSERT_EQ(children.size(), 2u);
    // The inner panels are inside a composite: the popup only.
    EXPECT_EQ(children[0]->GetButtons(), DashBoardCtrlChild::kPopupButton);

    // Asks for the menu on each call, so the captions show the present state. Separators become
    // "-" and keep their place in the list.
    const auto texts = [&] {
        std::vector<std::wstring> captions;
        for (QAction* pAction : pPanel->ProcedureMenu()->actions())
            captions.push_back(pAction->isSeparator() ? L"-" : pAction->text().toStdWString());
        return captions;
    };
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Add Procedure Control", L"-", L"Clear All", L"Select All", L"-",
                                                 L"Inner A", L"Inner B"}));
    QMenu* const pMenu = pPanel->ProcedureMenu();
    EXPECT_TRUE(pMenu->styleSheet().contains(QStringLiteral("rgb(240, 240, 240)")));
    // The positions used from here on: 0 adds or removes the procedure panel, 2 clears all, 3
    // selects all, 5 and 6 are the two inner items, and 1 and 4 are separators.
    const QList<QAction*> actions = pMenu->actions();
    EXPECT_TRUE(actions[5]->isChecked());

    // An entry toggles its panel and writes the item's parameter 3 with the page's own record.
    auto* const pChildPage = dynamic_cast<TilePage*>(children[1]->GetPage());
    ASSERT_NE(pChildPage, nullptr);
    actions[6]->trigger();
    EXPECT_TRUE(children[1]->isHidden());
    CKzoItemObject& second = *children[1]->GetItemObject();
    EXPECT_FALSE(Shown(second));
    // The change may reach the page later through the event loop, so events are run until the page
    // has heard it.
    ASSERT_TRUE(RunEventsUntil([&] { return !pChildPage->heard.empty(); }));
    // The write carries the page's own sender number, which lets the page recognise the notice as
    // its own. The panel must still be hidden once the notice has come back.
    EXPECT_EQ(pChildPage->heard.back(), pChildPage->GetSender().nSender);
    EXPECT_TRUE(children[1]->isHidden());
    EXPECT_FALSE(pPanel->ProcedureMenu()->actions()[6]->isChecked());

    // "Select All" and "Clear All" write TRUE and FALSE to every child.
    pPanel->ProcedureMenu()->actions()[3]->trigger();
    for (DashBoardCtrlChild* pChild : children) {
        EXPECT_TRUE(Shown(*pChild->GetItemObject()));
        EXPECT_FALSE(pChild->isHidden());
    }
    pPanel->ProcedureMenu()->actions()[2]->trigger();
    for (DashBoardCtrlChild* pChild : children) {
        EXPECT_FALSE(Shown(*pChild->GetItemObject()));
        EXPECT_TRUE(pChild->isHidden());
    }

    // "Add Procedure Control" makes the panel once; "Remove" hides it; adding again shows it.
    pPanel->ProcedureMenu()->actions()[0]->trigger();
    ASSERT_NE(pPanel->GetProcedurePanel(), nullptr);
    EXPECT_EQ(pPanel->GetProcedurePanel()->windowTitle(), QStringLiteral("Procedure Panel"));
    EXPECT_FALSE(pPanel->GetProcedurePanel()->isHidden());
    EXPECT_EQ(pPanel->ProcedureMenu()->actions()[0]->text(), QStringLiteral("Remove Procedure Control"));
    // The procedure panel lives in the same tile but is not counted among the children, so the
    // menu's entries for inner items do not change.
    EXPECT_EQ(pPanel->ChildPanels().size(), 2u);
    pPanel->ProcedureMenu()->actions()[0]->trigger();
    EXPECT_TRUE(pPanel->GetProcedurePanel()->isHidden());
    EXPECT_EQ(pPanel->ProcedureMenu()->actions()[0]->text(), QStringLiteral("Add Procedure Control"));
    // Kept to show that adding again brings back the same panel; the page counter then stays at 1.
    DashBoardCtrlChild* const pProcedure = pPanel->GetProcedurePanel();
    pPanel->ProcedureMenu()->actions()[0]->trigger();
    EXPECT_EQ(pPanel->GetProcedurePanel(), pProcedure);
    EXPECT_EQ(m_nProcedurePages, 1);
    SaveTestShot(form, "dashboard_composite");
}

TEST_F(DashboardTest, ALayoutIsWrittenAndReadBackIntoFreshFormsWithTheSamePlacesAndFlags)
{
    CKzoItemObject& moved = Add(*m_workbench, kTileKind, L"Moved");
    CKzoItemObject& hidden = Add(*m_workbench, kTileKind, L"Hidden");
    CKzoItemObject& docked = Add(*m_workbench, kTileKind, L"Docked");
    CKzoItemObject& composite = AddComposite(*m_workbench, L"Head");
    CKzoItemObject& scan = Add(*m_procedures[0], kTileKind, L"Scan Chart");
    CKzoItemObject& approach = Add(*m_procedures[1], kTileKind, L"Approach Chart");

    DashBoardForm& form = NewDashboard();
    form.show();
    form.CreateNewDashBoardCtrl(m_procedures[0].Get());
    form.CreateNewDashBoardCtrl(m_procedures[1].Get());
    DashBoardCtrl& bench = *form.GetWorkBenchCtrl();
    bench.FindPanel(&moved)->setGeometry(40, 300, 250, 140);
    // The page's multi-pass sub-panel stands beside it.
    QWidget multiPass(bench.GetContainer());
    multiPass.setGeometry(300, 300, 120, 60);
    multiPass.hide();
    // The sub-panel is a local that dies at the end of the test, ahead of the form. Qt then takes
    // it off its parent, so the container does not delete it a second time.
    bench.FindPanel(&moved)->SetMultiPassPanel(&multiPass);
    bench.FindPanel(&hidden)->hide();
    form.SetDocked(&docked, true);
    DashBoardCtrlChild* const pComposite = bench.FindPanel(&composite);
    // The inner panels are placed before the composite itself is resized below, so their expected
    // places also show that resizing the composite leaves them where they are.
    pComposite->ChildPanels()[1]->move(150, 120);
    pComposite->ChildPanels()[0]->hide();
    ASSERT_TRUE(pComposite->AddProcedurePanel());
    pComposite->GetProcedurePanel()->move(200, 10);
    pComposite->setGeometry(400, 20, 420, 320);
    form.GetProcedureCtrl(m_procedures[0]->GetGUID())->FindPanel(&scan)->move(70, 80);
    form.GetProcedureCtrl(m_procedures[1]->GetGUID())->FindPanel(&approach)->move(15, 25);
    // Once detached, the procedure page stands in a window of its own, whose rectangle is set next
    // and must be written with the page.
    form.DetachChildForm(*form.GetProcedureCtrl(m_procedures[1]->GetGUID()));
    form.GetDetachForm(*form.GetProcedureCtrl(m_procedures[1]->GetGUID()))->setGeometry(100, 120, 500, 400);

    // A panel far out makes the workbench's page scroll; places are the page's, however scrolled.
    CKzoItemObject& far = Add(*m_workbench, kTileKind, L"Far");
    // The form already exists and does not pick up the new item from the diagram by itself here,
    // so the item is handed over.
    form.AddDashBoardItem(&far);
    bench.FindPanel(&far)->move(1800, 1200);
    bench.SetScrollPosition(QPoint(150, 120));
    // Stops the test if the page could not scroll this far. At (0, 0) the checks below could not
    // tell page coordinates from scrolled ones.
    ASSERT_EQ(bench.ScrollPosition(), QPoint(150, 120));
    const std::wstring xml = Written(form);
    SCOPED_TRACE(Narrow(xml));
    // The attribute names are matched letter by letter as they are written. The value of the last
    // one is left out of the comparison.
    EXPECT_NE(xml.find(L"<Dashboard VerticalScrollPos=\"120\" HorizontalScrollPos=\"150\" PcocedureTabSize=\""),
              std::wstring::npos);
    EXPECT_NE(xml.find(L"Left=\"1800\" Top=\"1200\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"Id=\"0\" Open=\"TRUE\" guid=\"" +
                       platform::GuidToString(m_workbench->GetGUID()) + L"\" Detached=\"0\">"),
              std::wstring::npos);
    EXPECT_NE(xml.find(L"Left=\"40\" Top=\"300\" Width=\"250\" Height=\"140\" Visible=\"True\" Docked=\"False\" "
                       L"ProcedurePanel=\"False\""),
              std::wstring::npos);
    EXPECT_NE(xml.find(L"Name=\"Approach\" Id=\"2\" Open=\"TRUE\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"Detached=\"1\" Left=\"100\" Top=\"120\" Width=\"500\" Height=\"400\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<DashboardDockLayout>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<ProcedurePanel Left=\"200\" Top=\"10\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<DashboardChildMPI Left=\"300\" Top=\"300\" Width=\"120\" Height=\"60\" Visible=\"False\"/>"),
              std::wstring::npos);
    // The dock layout follows the workbench page, before the procedure pages.
    EXPECT_LT(xml.find(L"<DashboardDockLayout>"), xml.find(L"Name=\"Scan\""));

    // A second form over the same diagrams. It starts with default places, so whatever matches
    // below must have come from the text.
    DashBoardForm& again = NewDashboard();
    again.show();
    again.CreateNewDashBoardCtrl(m_procedures[0].Get());
    again.CreateNewDashBoardCtrl(m_procedures[1].Get());
    QWidget multiPassAgain(again.GetWorkBenchCtrl()->GetContainer());
    // Has to be attached before reading, because the stored rectangle is applied to the sub-panel
    // that the panel knows at that time.
    again.GetWorkBenchCtrl()->FindPanel(&moved)->SetMultiPassPanel(&multiPassAgain);
    ASSERT_TRUE(ReadInto(again, xml));
    DashBoardCtrl& back = *again.GetWorkBenchCtrl();
    EXPECT_EQ(back.FindPanel(&moved)->geometry(), QRect(40, 300, 250, 140));
    EXPECT_EQ(back.FindPanel(&far)->pos(), QPoint(1800, 1200));
    EXPECT_EQ(back.ScrollPosition(), QPoint(150, 120));
    EXPECT_EQ(multiPassAgain.geometry(), QRect(300, 300, 120, 60));
    EXPECT_TRUE(multiPassAgain.isHidden());
    EXPECT_TRUE(back.FindPanel(&hidden)->isHidden());
    EXPECT_TRUE(again.CheckDocked(&docked));
    DashBoardCtrlChild* const pBackComposite = back.FindPanel(&composite);
    EXPECT_EQ(pBackComposite->geometry(), QRect(400, 20, 420, 320));
    ASSERT_EQ(pBackComposite->ChildPanels().size(), 2u);
    EXPECT_TRUE(pBackComposite->ChildPanels()[0]->isHidden());
    EXPECT_EQ(pBackComposite->ChildPanels()[1]->pos(), QPoint(150, 120));
    // Nothing has called AddProcedurePanel on this form, so reading the layout must have made the
    // panel.
    ASSERT_NE(pBackComposite->GetProcedurePanel(), nullptr);
    EXPECT_TRUE(pBackComposite->HasProcedurePanel());
    EXPECT_EQ(pBackComposite->GetProcedurePanel()->pos(), QPoint(200, 10));
    EXPECT_EQ(again.GetProcedureCtrl(m_procedures[0]->GetGUID())->FindPanel(&scan)->pos(), QPoint(70, 80));
    DashBoardFormCtrl* const pApproach = again.GetProcedureCtrl(m_procedures[1]->GetGUID());
    EXPECT_EQ(pApproach->FindPanel(&approach)->pos(), QPoint(15, 25));
    ASSERT_NE(again.GetDetachForm(*pApproach), nullptr);
    // The size alone is compared here; the window's place is covered by comparing the two written
    // texts as a whole.
    EXPECT_EQ(again.GetDetachForm(*pApproach)->size(), QSize(500, 400));
    // Written again, the layout is the same.
    EXPECT_EQ(Written(again), xml);
}

TEST_F(DashboardTest, ReadingFindsPagesByIdWithoutGuidAndSkipsWhatIsGone)
{
    CKzoItemObject& bench = Add(*m_workbench, kTileKind, L"Bench");
    CKzoItemObject& second = Add(*m_workbench, kTileKind, L"Second");
    CKzoItemObject& scan = Add(*m_procedures[1], kTileKind, L"Approach Chart");
    DashBoardForm& form = NewDashboard();
    form.show();
    form.CreateNewDashBoardCtrl(m_procedures[0].Get());
    form.CreateNewDashBoardCtrl(m_procedures[1].Get());
    const std::wstring benchId = std::to_wstring(bench.GetItem()->GetId());
    const std::wstring secondId = std::to_wstring(second.GetItem()->GetId());
    const std::wstring scanId = std::to_wstring(scan.GetItem()->GetId());
    CKzoItemObject& pll = Add(*m_workbench, kItemLmqPLL, L"PLL");
    // Added after the form was made, so the form has to be told. Its entry below carries no layout
    // for the page, which is the case examined at the end.
    form.AddDashBoardItem(&pll);
    const std::wstring pllId = std::to_wstring(pll.GetItem()->GetId());
    // Pages without a GUID are found by id: 0 is the workbench and 2 is "Approach". Item 9999 and
    // page 7 match nothing and are skipped. The last page has an unknown GUID together with Id 0:
    // the GUID decides, and falling back to the id would put the bench panel at (500, 500).
    const std::wstring xml =
        L"<Dashboard VerticalScrollPos=\"0\" HorizontalScrollPos=\"0\">"
        L"<DashboardPage Name=\"\" Id=\"0\" Open=\"TRUE\" Detached=\"0\">"
        L"<DashboardChild Id=\"" + benchId + L"\" SpaceId=\"0\" Left=\"-5\" Top=\"33\" Visible=\"False\" Docked=\"False\"/>"
        L"<DashboardChild Id=\"" + secondId + L"\" SpaceId=\"0\" Left=\"12\" Top=\"-1\" Visible=\"false\"/>"
        L"<DashboardChild Id=\"9999\" SpaceId=\"0\" Left=\"1\" Top=\"1\" Visible=\"True\"/>"
        L"<DashboardChild Id=\"" + pllId + L"\" SpaceId=\"0\" Left=\"1\" Top=\"1\" Visible=\"True\"/>"
        L"</DashboardPage>"
        L"<DashboardPage Name=\"Approach\" Id=\"2\" Open=\"TRUE\" Detached=\"0\">"
        L"<DashboardChild Id=\"" + scanId + L"\" SpaceId=\"2\" Left=\"90\" Top=\"60\" Visible=\"True\"/>"
        L"</DashboardPage>"
        L"<DashboardPage Name=\"Gone\" Id=\"7\" Open=\"TRUE\" Detached=\"0\"/>"
        L"<DashboardPage Name=\"Gone\" guid=\"{11111111-2222-4333-8444-555555555555}\" Id=\"0\" Detached=\"0\">"
        L"<DashboardChild Id=\"" + benchId + L"\" Left=\"500\" Top=\"500\"/>"
        L"</DashboardPage>"
        L"</Dashboard>";
    ASSERT_TRUE(ReadInto(form, xml));
    DashBoardCtrlChild* const pBench = form.GetWorkBenchCtrl()->FindPanel(&bench);
    // A negative coordinate is raised to 0 and the other is kept: (-5, 33) becomes (0, 33), and
    // for the second item (12, -1) becomes (12, 0).
    EXPECT_EQ(pBench->pos(), QPoint(0, 33));
    EXPECT_TRUE(pBench->isHidden());
    DashBoardCtrlChild* const pSecond = form.GetWorkBenchCtrl()->FindPanel(&second);
    EXPECT_EQ(pSecond->pos(), QPoint(12, 0));
    // The comparison is exact: only "False" hides.
    EXPECT_FALSE(pSecond->isHidden());
    EXPECT_EQ(form.GetProcedureCtrl(m_procedures[1]->GetGUID())->FindPanel(&scan)->pos(), QPoint(90, 60));
    // A PLL page without a layout of its own shows its advanced page.
    auto* const pPllPage = dynamic_cast<TilePage*>(form.GetWorkBenchCtrl()->FindPanel(&pll)->GetPage());
    ASSERT_NE(pPllPage, nullptr);
    EXPECT_EQ(pPllPage->nAdvanced, 1);
    // The bench entry has no page layout either, but its kind is not a PLL, so its advanced page
    // is not asked for.
    EXPECT_EQ(dynamic_cast<TilePage*>(pBench->GetPage())->nAdvanced, 0);
}

TEST_F(DashboardTest, AHiddenProcedurePanelIsNotMadeAndClearsThePanelsFlag)
{
    CKzoItemObject& composite = AddComposite(*m_workbench, L"Head");
    DashBoardForm& form = NewDashboard();
    form.show();
    const std::wstring id = std::to_wstring(composite.GetItem()->GetId());
    // The two flags contradict each other: the child claims a procedure panel while the panel's
    // own element says it is not visible. The inner element wins, and no page is made.
    const std::wstring hidden = L"<Dashboard><DashboardPage Id=\"0\"><DashboardChild Id=\"" + id +
                                L"\" ProcedurePanel=\"True\"><ProcedurePanel Left=\"5\" Top=\"5\" Width=\"200\" "
                                L"Height=\"90\" Visible=\"False\"/></DashboardChild></DashboardPage></Dashboard>";
    ASSERT_TRUE(ReadInto(form, hidden));
    DashBoardCtrlChild* const pPanel = form.GetWorkBenchCtrl()->FindPanel(&composite);
    EXPECT_FALSE(pPanel->HasProcedurePanel());
    EXPECT_EQ(pPanel->GetProcedurePanel(), nullptr);
    EXPECT_EQ(m_nProcedurePages, 0);
    std::wstring shown = hidden;
    // 15 is the length of the text being replaced, quotes included. The text occurs once, in the
    // inner element.
    shown.replace(shown.find(L"Visible=\"False\""), 15, L"Visible=\"True\"");
    // The same form reads a second layout, so the flag cleared by the first must not stop the
    // panel from being made now.
    ASSERT_TRUE(ReadInto(form, shown));
    ASSERT_NE(pPanel->GetProcedurePanel(), nullptr);
    EXPECT_EQ(pPanel->GetProcedurePanel()->geometry(), QRect(5, 5, 200, 90));
}

TEST_F(DashboardTest, SelectionNamesTheShownSpaceAndANewExperimentLeavesAFreshWorkbenchPage)
{
    Add(*m_workbench, kTileKind, L"Bench");
    Add(*m_procedures[0], kTileKind, L"Scan Chart");
    DashBoardForm& form = NewDashboard();
    form.CreateNewDashBoardCtrl(m_procedures[0].Get());
    form.CreateNewDashBoardCtrl(m_procedures[1].Get());
    form.SetSelectedFormId(m_procedures[1]->GetGUID());
    EXPECT_EQ(form.GetSelectedFormId(), m_procedures[1]->GetGUID());
    // Selecting by tab position must give the same answer as selecting by GUID: tab 0 is the first
    // procedure that was added.
    form.SelectProcedureTabPage(0);
    EXPECT_EQ(form.GetSelectedFormId(), m_procedures[0]->GetGUID());
    // Changes the diagram alone; the tab takes over the new caption through UpdateProcedure.
    m_procedures[0]->SetTitle(L"Scan 2");
    form.UpdateProcedure(m_procedures[0].Get(), 1, true);
    EXPECT_EQ(form.GetProcedureTabs()->tabText(0), QStringLiteral("Scan 2"));
    // Closing takes away the tab but allows the page to be shown again, whereas
    // RemoveProcedureForm below leaves no control to be found for that GUID.
    form.CloseProcedureDashBoardCtrl(m_procedures[1].Get());
    EXPECT_EQ(form.GetProcedureTabs()->count(), 1);
    form.ShowProcedureDashBoardCtrl(m_procedures[1].Get(), true);
    EXPECT_EQ(form.GetProcedureTabs()->count(), 2);
    form.RemoveProcedureForm(m_procedures[1].Get());
    EXPECT_EQ(form.GetProcedureCtrl(m_procedures[1]->GetGUID()), nullptr);

    // After a reset the workbench page exists and is ready for use but has no panels, although the
    // workbench diagram still holds its item. The procedure pages are gone.
    form.Reset();
    EXPECT_TRUE(form.GetWorkBenchCtrl()->IsInitialised());
    EXPECT_TRUE(form.GetWorkBenchCtrl()->GetContainer()->Panels().empty());
    EXPECT_EQ(form.GetProcedureCtrl(m_procedures[0]->GetGUID()), nullptr);
    EXPECT_EQ(form.GetProcedureTabs()->count(), 0);
}

TEST_F(DashboardTest, TheDockLayoutIsWrittenOnlyWithDocksAndForeignTextIsIgnored)
{
    CKzoItemObject& first = Add(*m_workbench, kTileKind, L"First");
    CKzoItemObject& second = Add(*m_workbench, kTileKind, L"Second");
    DashBoardForm& form = NewDashboard();
    form.show();
    // With nothing docked the element is left out altogether and not written empty.
    EXPECT_EQ(Written(form).find(L"DashboardDockLayout"), std::wstring::npos);

    form.SetDocked(&first, true);
    form.SetDocked(&second, true);
    const std::wstring xml = Written(form);
    EXPECT_NE(xml.find(L"<DashboardDockLayout>"), std::wstring::npos);
    DashBoardForm& again = NewDashboard();
    again.show();
    ASSERT_TRUE(ReadInto(again, xml));
    EXPECT_TRUE(again.CheckDocked(&first));
    EXPECT_TRUE(again.CheckDocked(&second));

    // A state the docks can take applies; foreign text and an old raw layout are ignored.
    struct SCase {
        std::wstring text;
        bool bApplied;
    };
    const size_t from = xml.find(L"<DashboardDockLayout>");
    // Cuts the element out with its closing tag, which is 22 characters long, so that it can serve
    // as a document of its own.
    const std::wstring element = xml.substr(from, xml.find(L"</DashboardDockLayout>") - from + 22);
    const SCase cases[] = {
        {element, true},
        {L"<DashboardDockLayout>not a dock state</DashboardDockLayout>", false},
        {L"<DashboardDockLayout><DockPanel Id=\"1\"/></DashboardDockLayout>", false},
        {L"<DashboardDockLayout>AAAA</DashboardDockLayout>", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // A fresh copy for each case, because the reader needs a writable buffer and the table is
        // const.
        std::wstring text = c.text;
        CTXmlReader reader;
        ASSERT_TRUE(OpenRoot(reader, text));
        // The dock element is the root here, so its reader is called directly and its result can
        // be checked. Both a refused and an accepted text must leave the docked panel in its dock.
        EXPECT_EQ(again.ReadDashboardDockWindow(reader), c.bApplied);
        EXPECT_TRUE(again.CheckDocked(&first));
    }
}

TEST_F(DashboardTest, TheLayoutTravelsThroughTheIhlDocument)
{
    CKzoItemObject& object = Add(*m_workbench, kTileKind, L"Bench");
    DashBoardForm& form = NewDashboard();
    form.show();
    form.GetWorkBenchCtrl()->FindPanel(&object)->setGeometry(33, 44, 222, 111);
    DashboardLayoutForm editor(form);
    CUIIHLFile document;
    // The document knows nothing of the dashboard itself: it reaches it through the editor form,
    // which must be set before the layout is saved.
    document.SetEditorForm(&editor);
    ASSERT_TRUE(document.CreateWriter());
    document.GetWriter()->Open();
    // The layout needs an enclosing document element, which the test opens and closes itself
    // around SaveLayout.
    document.GetWriter()->Tag(L"ConfigurationVector");
    document.SaveLayout();
    document.GetWriter()->EndTag();
    std::wstring xml = document.GetWriter()->GetXml();
    SCOPED_TRACE(Narrow(xml));
    const size_t action = xml.find(L"<ActionSpaceLayout");
    // The space after the name matters: without it the search could also stop at elements whose
    // names merely begin with "Dashboard".
    const size_t dashboard = xml.find(L"<Dashboard ");
    const size_t display = xml.find(L"<DisplayItemLayout");
    ASSERT_NE(dashboard, std::wstring::npos);
    EXPECT_LT(action, dashboard);
    EXPECT_LT(dashboard, display);

    DashBoardForm& again = NewDashboard();
    again.show();
    DashboardLayoutForm readingEditor(again);
    CUIIHLFile copy;
    // Reading takes the same way through an editor, this time one that leads to the second form,
    // so the rectangle checked at the end can only have come through the document.
    copy.SetEditorForm(&readingEditor);
    ASSERT_TRUE(copy.CreateReader());
    ASSERT_TRUE(OpenRoot(*copy.GetReader(), xml));
    // The reader stands on the document element, above "Layout".
    copy.ReadLayout();
    EXPECT_EQ(again.GetWorkBenchCtrl()->FindPanel(&object)->geometry(), QRect(33, 44, 222, 111));
}

TEST_F(DashboardTest, TheDashboardShowsItsPanelsWithWholeTitles)
{
    Add(*m_workbench, kTileKind, L"Lock-in Amplifier");
    Add(*m_workbench, kTestKindA, L"Generated Page");
    AddComposite(*m_workbench, L"AFM Head");
    Add(*m_procedures[0], kTileKind, L"Scan Chart");
    DashBoardForm& form = NewDashboard();
    form.CreateNewDashBoardCtrl(m_procedures[0].Get());
    form.show();
    // Font metrics and visibility are checked on the exposed window, once the panels have been
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.GetProcedureTabs()->count(), 1);
    EXPECT_TRUE(form.GetProcedureTabs()->isVisible());
    for (DashBoardCtrlChild* pPanel : form.GetWorkBenchCtrl()->GetContainer()->Panels()) {
        SCOPED_TRACE(pPanel->windowTitle().toStdString());
        EXPECT_TRUE(pPanel->isVisible());
        EXPECT_GT(pPanel->width(), 0);
        // The title fits between the left edge and the buttons.
        const int nRoom = pPanel->width() - 30 - 8;
        // The popup test finds the second title button 30 pixels from the right edge. A further 8
        // pixels are kept free, so a panel 200 wide leaves 162 for its title.
        EXPECT_LE(pPanel->fontMetrics().horizontalAdvance(pPanel->windowTitle()), nRoom);
    }
    const QImage image = form.grab().toImage();
    EXPECT_FALSE(image.isNull());
    SaveTestShot(image, "dashboard_form");
}

// The running program: the main form's dashboard shows the workbench's items, and its "Panels"
// menu follows the dock button.
TEST_F(DashboardTest, TheMainFormsPanelsMenuShowsADockedPanelUnchecked)
{
    // The data directory is pointed at this folder before the main form is made, so files kept
    // there stay out of the user's own. It is declared outside the inner block and so outlives the
    // form.
    lumo_test::TestFolder folder{"dashboard-mainform"};
    ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    // The fixture's recording form is taken out while a real main form runs in the inner block,
    // and is put back after that form has been destroyed.
    SetMainFormCallbacks(nullptr);
    {
        MainForm form;
        // A fixed probe makes the decimal symbol independent of the machine's locale.
        form.SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        form.InitialUpdate();
        form.SetIHDLView(MainForm::kDashboardView);
        DashBoardForm* const pDashboard = form.GetDashBoardForm();
        ASSERT_NE(pDashboard, nullptr);
        EXPECT_EQ(form.Dashboard(), pDashboard);
        auto* const pWorkbench = dynamic_cast<WorkBenchForm*>(form.Workbench());
        ASSERT_NE(pWorkbench, nullptr);
        CKzoModelDiagram* const pModel = pWorkbench->GetModelDiagram();
        ASSERT_NE(pModel, nullptr);
        // Add() changes the diagram alone, so the main form is told by the callback that follows;
        // the dashboard panel is looked up after that.
        CKzoItemObject& object = Add(*pModel, kTileKind, L"Lock-in");
        form.OnItemAddedCallBack(&object);
        DashBoardCtrlChild* const pPanel = pDashboard->GetWorkBenchCtrl()->FindPanel(&object);
        ASSERT_NE(pPanel, nullptr);

        QMenu* const pPanels = form.Ribbon().Button(QStringLiteral("Home"), QStringLiteral("Panels"))->menu();
        ASSERT_NE(pPanels, nullptr);
        // The signal is emitted by hand so that the menu brings its entries up to date without
        // being opened. Each call therefore shows the state at that moment.
        const auto entries = [&] {
            emit pPanels->aboutToShow();
            std::vector<std::pair<std::string, bool>> shown;
            for (QAction* pAction : pPanels->actions())
                shown.emplace_back(pAction->text().toStdString(), pAction->isChecked());
            return shown;
        };
        // The whole list is compared, so an extra entry would fail as well as a missing one.
        EXPECT_EQ(entries(), (std::vector<std::pair<std::string, bool>>{{"Lock-in", true}}));
        QTest::mouseClick(pPanel->GetButton(DashBoardCtrlChild::kDockButton), Qt::LeftButton);
        EXPECT_TRUE(pDashboard->CheckDocked(&object));
        EXPECT_EQ(entries(), (std::vector<std::pair<std::string, bool>>{{"Lock-in", false}}));
        // Checking the entry takes the panel out of its dock again.
        pPanels->actions().front()->trigger();
        EXPECT_FALSE(pDashboard->CheckDocked(&object));
        SaveTestShot(form, "dashboard_mainform");
        // Tells the form that the item is leaving, which must also remove its panel from the
        // dashboard.
        form.OnItemRemovingCallBack(&object);
        EXPECT_EQ(pDashboard->GetWorkBenchCtrl()->FindPanel(&object), nullptr);
    }
    SetMainFormCallbacks(&m_form);
}

}  // namespace
}  // namespace App
