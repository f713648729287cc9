// Tool bars show the desktop theme's icons for commands that have a fitting name, and their text
// for the others.
#include "orvane/controls/CommandIcons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace command_icons_test {

// Finds the action whose data holds the command's id, or null when the bar has none. An action
// without data reads as 0, so 0 is no use as an id to look for.
QAction* ActionOf(QToolBar& bar, UINT command)
{
    for (QAction* action : bar.actions())
        if (action->data().toUInt() == command)
            return action;
    return nullptr;
}

// What a person sees on the button: an icon without text, or the text.
void ExpectIconOnly(QToolBar& bar, UINT command, bool icon)
{
    // The trace names the command in each failure. The assertions below leave only this helper, so
    // the calling test goes on to its next command.
    SCOPED_TRACE(command);
    QAction* action = ActionOf(bar, command);
    ASSERT_NE(action, nullptr);
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(action));
    ASSERT_NE(button, nullptr);
    // The style is the same in both cases: a Qt tool button set to icon only falls back to its
    // text when it has no icon. That is why an empty text would leave a blank button.
    EXPECT_EQ(bar.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(!button->icon().isNull(), icon);
    if (!icon) {
        EXPECT_FALSE(button->text().isEmpty()) << "a command without an icon keeps its text";
    }
}

}  // namespace command_icons_test

using namespace command_icons_test;

// Commands of different frames may share a name, as the two automatic scale commands do. An empty
// name means that the command has no icon.
TEST(CommandIcons, TheTableNamesTheWindowsCommands)
{
    const struct {
        UINT command;
        std::string_view name;
    } cases[] = {
        {CGraphMDIChildFrm::ID_AUTO_SCALE, "zoom-fit-best"},
        {CGraphMDIChildFrm::ID_INTER_ZOOM, "zoom-in"},
        {CGraphMDIChildFrm::ID_PREV_CURVE, "go-previous"},
        {CGraphMDIChildFrm::ID_NEXT_CURVE, "go-next"},
        {CGraphMDIChildFrm::ID_CURVE_GROUP_PREV, "go-up"},
        {CGraphMDIChildFrm::ID_CURVE_GROUP_NEXT, "go-down"},
        {CGraphMDIChildFrm::ID_EXPORT_BTN, "document-save-as"},
        {CGraphMDIChildFrm::ID_EDIT_COPY, "edit-copy"},
        {CRTImageDisplayFrameWnd::ID_SAVE, "document-save"},
        {CRTImageDisplayFrameWnd::ID_AUTOSCALE, "zoom-fit-best"},
        {CGraphMDIChildFrm::ID_CURSOR_MODE, ""},
        {CRTImageDisplayFrameWnd::ID_MODES, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CommandIconName(c.command), c.name);
    }
}

TEST(CommandIcons, TheGraphToolBarAndTheImageFrameShowThemeIconsOrTheirText)
{
    InitOrvane();
    RecordingDialogs dialogs;
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    auto* frame = new CGraphMDIChildFrm;
    ASSERT_EQ(frame->LoadFrame(QRect(10, 10, 700, 450), &area), 1);
    // Lets the posted layout and paint events run, so that the bar has its final look before the
    // picture is saved.
    QCoreApplication::processEvents();
    auto* graphBar = frame->GetGraphToolBar();
    ASSERT_NE(graphBar, nullptr);
    SaveTestShot(*graphBar, "graph-tool-bar");
    ExpectIconOnly(*graphBar, CGraphMDIChildFrm::ID_AUTO_SCALE, true);
    ExpectIconOnly(*graphBar, CGraphMDIChildFrm::ID_CURSOR_MODE, false);

    CRTImageDisplayFrameWnd image;
    image.show();
    QCoreApplication::processEvents();
    // Searching without a name gives the first tool bar found, so a second bar added to this frame
    // could be picked instead.
    QToolBar* imageBar = image.findChild<QToolBar*>();
    ASSERT_NE(imageBar, nullptr);
    SaveTestShot(image, "rt-image-tool-bar");
    ExpectIconOnly(*imageBar, CRTImageDisplayFrameWnd::ID_SAVE, true);
    ExpectIconOnly(*imageBar, CRTImageDisplayFrameWnd::ID_MODES, false);
    // The view menu shows the tool bar's icons beside the same commands (Save, Automatic contrast),
    // and none beside the others.
    auto* viewMenu = image.findChild<QMenu*>(QString::number(CRTImageDisplayFrameWnd::IDR_VIEW_MENU));
    ASSERT_NE(viewMenu, nullptr);
    for (QAction* item : viewMenu->actions()) {
        // Separators stand for no command, so the icon rule does not apply to them.
        if (item->isSeparator())
            continue;
        SCOPED_TRACE(item->text().toStdString());
        const UINT id = item->data().toUInt();
        // Comparing the two conditions for equality catches both a missing icon and one that
        // should not be there.
        EXPECT_EQ(!item->icon().isNull(), id == CRTImageDisplayFrameWnd::ID_AUTOSCALE || id == CRTImageDisplayFrameWnd::ID_SAVE);
    }
}
