// The comment box of point-list files shown offscreen: its face, and the comment typed into it
// handed on however it is closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/KzoCommentForm.h"
#include "orvane/tests/support/TestShots.h"

using namespace App;

namespace {

TEST(KzoCommentFormTest, ShowsTheFixedBoxWithItsTexts)
{
    CKzoCommentForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Update Comment"));
    EXPECT_EQ(form.size(), QSize(292, 159));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.GetPrompt()->text(), QStringLiteral("Enter comment to be appended to file"));
    EXPECT_EQ(form.GetCommentBox()->size(), QSize(268, 89));
    EXPECT_TRUE(form.GetCommentBox()->toPlainText().isEmpty());
    EXPECT_EQ(form.GetOKButton()->text(), QStringLiteral("OK"));

    // What a person sees: the background colour beside the controls, every control inside the box.
    const QImage shot = form.grab().toImage();
    // The sampled point lies three pixels in from the lower left corner, so it shows the
    // background only as long as no control reaches there.
    EXPECT_EQ(QColor(shot.pixel(3, shot.height() - 3)), QColor(239, 235, 239));
    for (const QWidget* pChild : {static_cast<QWidget*>(form.GetPrompt()), static_cast<QWidget*>(form.GetCommentBox()),
                                  static_cast<QWidget*>(form.GetOKButton())})
        EXPECT_TRUE(form.rect().contains(pChild->geometry())) << pChild->objectName().toStdString();
    // A label narrower than its size hint would cut off its text.
    EXPECT_GE(form.GetPrompt()->width(), form.GetPrompt()->sizeHint().width());
    SaveTestShot(form, "comment_form");
}

// One way of closing the box: the name shown when a check fails, the action, and the dialog result
// it has to leave.
struct SClosing {
    const char* name;
    std::function<void(CKzoCommentForm&)> close;
    int result;
};

// Every row gets a fresh form and the same typing, so only the dialog result may differ. A
// rejected box has to give its comment just as an accepted one does.
TEST(KzoCommentFormTest, HandsOnWhatWasTypedHoweverItCloses)
{
    const SClosing closings[] = {
        {"OK", [](CKzoCommentForm& form) { QTest::mouseClick(form.GetOKButton(), Qt::LeftButton); }, QDialog::Accepted},
        {"Escape", [](CKzoCommentForm& form) { QTest::keyClick(&form, Qt::Key_Escape); }, QDialog::Rejected},
        {"close button", [](CKzoCommentForm& form) { form.close(); }, QDialog::Rejected},
    };
    for (const SClosing& closing : closings) {
        SCOPED_TRACE(closing.name);
        CKzoCommentForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.GetCommentBox()->setFocus();
        QTest::keyClicks(form.GetCommentBox(), QStringLiteral("tip 3, after approach"));
        // Return pressed in the text box has to start a new line and not press OK, hence the \n in
        // the expected comment.
        QTest::keyClick(form.GetCommentBox(), Qt::Key_Return);
        QTest::keyClicks(form.GetCommentBox(), QStringLiteral("\u00b5m ok"));
        closing.close(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), closing.result);
        // Read after the box has closed, so the text must outlive the window's being visible.
        EXPECT_EQ(form.GetComment(), L"tip 3, after approach\n\u00b5m ok");
    }
}

// The form is never shown here; its text can be set and read without that. The tags go and the
// characters stay, giving "bold tip", and SetComment then replaces that text instead of adding to
// it.
TEST(KzoCommentFormTest, KeepsPastedRichTextAsPlainText)
{
    CKzoCommentForm form;
    form.GetCommentBox()->insertHtml(QStringLiteral("<b>bold</b> <i>tip</i>"));
    EXPECT_EQ(form.GetComment(), L"bold tip");
    form.SetComment(L"given");
    EXPECT_EQ(form.GetComment(), L"given");
}

}  // namespace
