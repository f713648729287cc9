// The model editor's window as the user drives it: editing keys become messages to the form that
// hosts it, other keys reach the framework, and a click selects only items and connectors and is
// told to the form.
#include <memory>
#include <vector>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/KzoConnectorObject.h"
#include "app/KzoEditorCanvas.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorWnd.h"
#include "app/KzoSelectionTool.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/foundation/PrivateMessage.h"
#include "zam/TDCanvas.h"
#include "zam/TDRectObject.h"
#include "zam/TDSelectionTool.h"
#include "zam/TWin.h"
#include "zam/tests/support/FakeInputState.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

// A level of the form that hosts the editor, recording the private messages it is sent.
class HostLevel : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    // QWidget stands first among the bases, so the widget part already exists when CTWin is handed
    // this. The layout has no margins, so a nested child fills its level completely.
    explicit HostLevel(QWidget* pParent = nullptr) : QWidget(pParent), CTWin(this)
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->setContentsMargins(0, 0, 0, 0);
    }
    struct SMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Memberwise equality lets a test compare the whole recorded list with an expected one, so
        // an extra or missing message fails as well as a wrong one.
        bool operator==(const SMessage&) const = default;
    };
    // Only records and answers 1 for whatever arrives; nothing is acted on or passed to the next
    // level, so the list shows exactly which level was addressed.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        return 1;
    }
    std::vector<SMessage> messages;
};

// Nests the window as outer level, form, panel, editor window. Since both the outer level and the
// form record, a test can tell not just that a message was sent but how many levels it climbed.
class ModelEditorWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pOuter = std::make_unique<HostLevel>();
        m_pForm = new HostLevel(m_pOuter.get());
        m_pOuter->layout()->addWidget(m_pForm);
        m_pPanel = new QWidget(m_pForm);
        m_pForm->layout()->addWidget(m_pPanel);
        auto* pLayout = new QVBoxLayout(m_pPanel);
        pLayout->setContentsMargins(0, 0, 0, 0);
        // Made without a parent; adding it to the panel's layout gives it one. The outer level
        // therefore owns the whole chain, and the raw pointers below it must not be deleted by a
        // test.
        m_pWindow = new CKzoModelEditorWnd;
        pLayout->addWidget(m_pWindow);
        ASSERT_EQ(m_pWindow->Create(m_pPanel), 1);
        m_pOuter->resize(500, 400);
        m_pOuter->show();
        // The window has to be on screen before it can take the focus and the simulated input; a
        // failure here ends SetUp and the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pOuter.get()));
        m_pWindow->setFocus();
    }
    void TearDown() override
    {
        // Deletes the form, the panel and the editor window along with the outer level, so the raw
        // pointers are dangling from here on.
        m_pOuter.reset();
        // No event loop runs between tests, so deletions put off with deleteLater are carried out
        // here instead of leaking into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives null if the canvas holds a diagram of another class; the first test asserts that it
    // does not, and the selection test relies on that.
    CKzoModelDiagram* Diagram() { return dynamic_cast<CKzoModelDiagram*>(m_pWindow->GetCanvas()->GetDiagram()); }

    // Stands in for the keyboard state: a test holds a key down by adding its code to m_down.
    CScopedFakeInputState m_input;
    std::unique_ptr<HostLevel> m_pOuter;   // three levels above the window
    HostLevel* m_pForm = nullptr;          // two levels above the window
    QWidget* m_pPanel = nullptr;
    CKzoModelEditorWnd* m_pWindow = nullptr;
};

TEST_F(ModelEditorWndTest, TheWindowMakesTheModelsOwnCanvasDiagramAndSelectionTool)
{
    ASSERT_NE(m_pWindow->GetCanvas(), nullptr);
    EXPECT_NE(dynamic_cast<CKzoEditorCanvas*>(m_pWindow->GetCanvas()), nullptr);
    ASSERT_NE(Diagram(), nullptr);
    EXPECT_EQ(Diagram()->GetOwnerCanvas(), m_pWindow->GetCanvas());
    EXPECT_NE(dynamic_cast<CKzoSelectionTool*>(m_pWindow->GetCanvas()->GetSelectionTool()), nullptr);
    // The class names are registered for creation by name.
    EXPECT_EQ(std::wstring(CKzoModelEditorWnd::GetClassname()), L"CKzoModelEditorWnd");
    EXPECT_EQ(std::wstring(CKzoEditorCanvas::GetClassname()), L"CKzoEditorCanvas");
    EXPECT_EQ(std::wstring(CKzoSelectionTool::GetClassname()), L"CKzoSelectionTool");
}

TEST_F(ModelEditorWndTest, EditingKeysReachTheFormTwoLevelsUpInEitherCase)
{
    struct SCase {
        int nKey;
        Qt::KeyboardModifiers modifiers;
        UINT expected;   // 0: left to the framework
    };
    // The last three cases are near misses: a known letter without Ctrl, Ctrl with a letter that
    // has no command, and an arrow key.
    const SCase cases[] = {
        {Qt::Key_C, Qt::ControlModifier, CKzoModelEditorWnd::kCopyMessage},
        {Qt::Key_V, Qt::ControlModifier, CKzoModelEditorWnd::kPasteMessage},
        {Qt::Key_X, Qt::ControlModifier, CKzoModelEditorWnd::kCutMessage},
        {Qt::Key_A, Qt::ControlModifier, CKzoModelEditorWnd::kSelectAllMessage},
        {Qt::Key_Delete, Qt::NoModifier, CKzoModelEditorWnd::kDeleteMessage},
        {Qt::Key_Escape, Qt::NoModifier, CKzoModelEditorWnd::kCancelMessage},
        {Qt::Key_C, Qt::NoModifier, 0},
        {Qt::Key_B, Qt::ControlModifier, 0},
        {Qt::Key_Right, Qt::NoModifier, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nKey);
        // The list grows over the whole test, so it is emptied before each key to make the
        // comparison below cover this key alone.
        m_pForm->messages.clear();
        QTest::keyClick(m_pWindow, static_cast<Qt::Key>(c.nKey), c.modifiers);
        if (c.expected == 0) {
            EXPECT_TRUE(m_pForm->messages.empty());
        } else {
            // Exactly one message is expected per key, with both parameters 0.
            EXPECT_EQ(m_pForm->messages, (std::vector<HostLevel::SMessage>{{c.expected, 0, 0}}));
        }
        // One level too far up would show here: the editing messages stop at the form.
        EXPECT_TRUE(m_pOuter->messages.empty());
    }
    // A lower-case letter as the key code counts like the capital.
    m_pForm->messages.clear();
    QTest::keyClick(m_pWindow, 'c', Qt::ControlModifier);
    EXPECT_EQ(m_pForm->messages, (std::vector<HostLevel::SMessage>{{CKzoModelEditorWnd::kCopyMessage, 0, 0}}));
    // OnKeyDown has no argument for modifiers, so for the direct call Ctrl has to come from the
    // faked key state.
    m_input->m_down.push_back(VK_CONTROL);
    m_pForm->messages.clear();
    EXPECT_EQ(m_pWindow->OnKeyDown('v', 1, 0), 1);
    EXPECT_EQ(m_pForm->messages, (std::vector<HostLevel::SMessage>{{CKzoModelEditorWnd::kPasteMessage, 0, 0}}));
    // Releases Ctrl again so that it does not stay held for later input.
    m_input->m_down.clear();
}

TEST_F(ModelEditorWndTest, OnlyItemsAndConnectorsAreSelectableAndAClickOnOneIsToldToTheForm)
{
    auto* pTool = dynamic_cast<CKzoSelectionTool*>(m_pWindow->GetCanvas()->GetSelectionTool());
    ASSERT_NE(pTool, nullptr);
    CTRefPtr<CKzoItemObject> item(new CKzoItemObject);
    auto info = DescriptorBuilder(kTestKindA, L"Gain").InPin(kTestPinIn1, L"In").OutPin(kTestPinOut2, L"Out").Build();
    // The item needs its UID from the diagram it will live in; the assertion stops the test before
    // an item without content is put into the layer.
    ASSERT_TRUE(item->CreateItem(Diagram()->GetNextUID(), info.get()));
    CTRefPtr<CKzoConnectorObject> connector(new CKzoConnectorObject);
    CTRefPtr<CTDRectObject> plain(new CTDRectObject);
    EXPECT_EQ(pTool->IsObjectSelectable(item.Get()), 1);
    EXPECT_EQ(pTool->IsObjectSelectable(connector.Get()), 1);
    EXPECT_EQ(pTool->IsObjectSelectable(plain.Get()), 0);
    EXPECT_EQ(pTool->IsObjectSelectable(nullptr), 0);

    Diagram()->GetBlockLayer().AppendChild(*item);
    // The pins are brought up to date before the rectangle is read, since the size read next is
    // used for the new position and for the click.
    item->UpdatePinInfo();
    const CTRectF bounds = item->GetRect();
    // Only the position changes, the size is kept: the item now has its top left corner at 100,
    // 80.
    item->SetRect(CTRectF(100.0f, 80.0f, bounds.Width, bounds.Height));
    m_pWindow->Invalidate(0);
    SaveTestShot(*m_pWindow, "model-editor");

    QWidget* pViewport = m_pWindow->viewport();
    // Aims at the middle of the item's width, 10 below its top edge. With a width of 60 that is
    // the point 130, 90; the diagram's coordinates are used directly as viewport pixels.
    QTest::mouseClick(pViewport, Qt::LeftButton, {}, QPoint(100 + static_cast<int>(bounds.Width / 2), 80 + 10));
    // Must be fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(m_pOuter->messages.empty());
    // Unlike the editing keys, the selection is told three levels up, to the outer level, with the
    // item's address in wParam; the form between them hears nothing.
    EXPECT_EQ(m_pOuter->messages.back().message, CKzoSelectionTool::kSelectObjectMessage);
    EXPECT_EQ(m_pOuter->messages.back().wParam, reinterpret_cast<WPARAM>(item.Get()));
    EXPECT_TRUE(m_pForm->messages.empty());

    // Takes the item out of the layer while the local reference still holds it.
    Diagram()->GetBlockLayer().RemoveChild(*item);
}

}  // namespace
}  // namespace App
