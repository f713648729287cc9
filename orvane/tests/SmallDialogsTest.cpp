/*
 * These tests drive small modal dialogs and the GUID text conversion without anyone at the screen.
 * A handler given to the recorder runs while a dialog is open; there it reads labels, edits text
 * and clicks a button, and after DoModal returns the test checks the answer and the stored
 * strings. The message box is instead measured after it has closed, against sizes worked out from
 * its font, its owner and the screen.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/CommentsDlg.h"
#include "orvane/controls/Guid.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Guid.h"

namespace small_dialogs_test {

// Finds a child by its type and its controlId property. A child without the property reads as 0,
// so 0 cannot serve as a searched id. Null means no match, and the callers here dereference the
// result directly.
template <class T>
T* Control(QWidget& dialog, int id)
{
    for (T* child : dialog.findChildren<T*>())
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}

}  // namespace small_dialogs_test

using namespace small_dialogs_test;

// The answer and the dialog result are separate: overwrite and append both end with IDOK, and only
// m_nAnswer tells them apart.
TEST(AppendOverwriteDlg, EachButtonGivesItsAnswer)
{
    struct SCase {
        int button;
        int answer;
        int result;
    };
    for (const SCase c : {SCase{CAppendOverwriteDlg::kOverwriteId, 2, IDOK}, SCase{IDOK, 1, IDOK},
                          SCase{IDCANCEL, 3, IDCANCEL}}) {
        SCOPED_TRACE(c.button);
        RecordingDialogs dialogs;
        CAppendOverwriteDlg dialog;
        dialog.m_strMessage = L"x exists";
        QString shown;
        // The click inside the handler is what ends the modal dialog, so the message has to be
        // read before it.
        dialogs.OnDialog([&](QDialog& d) {
            shown = Control<QLabel>(d, CAppendOverwriteDlg::kMessageId)->text();
            Control<QPushButton>(d, c.button)->click();
        });
        dialog.DoModal();
        EXPECT_EQ(shown, "x exists");
        EXPECT_EQ(dialog.m_nAnswer, c.answer);
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST(Guid, BracedTextReadsBackAndShortOrForeignTextsDoNot)
{
    const GUID guid = platform::NewGuid();
    // The old content must be replaced, not added to; 38 characters are the 36 of the GUID text
    // plus two braces.
    std::wstring text = L"old";
    ASSERT_TRUE(CGuid::Convert(guid, text));
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), L'{');

    GUID back;
    ASSERT_TRUE(CGuid::Convert(text, back));   // the braced form the other Convert writes
    EXPECT_EQ(back, guid);
    GUID unbraced;
    ASSERT_TRUE(CGuid::Convert(text.substr(1, 36), unbraced));
    EXPECT_EQ(unbraced, guid);

    GUID untouched;
    // The texts fail in different ways: one character short, the right length with no hex digits,
    // braces around a text one character short, and nothing at all.
    for (const std::wstring& bad : {text.substr(1, 35), std::wstring(36, L'x'), std::wstring(L"{") + text.substr(1, 35) + L"}",
                                    std::wstring()}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        EXPECT_FALSE(CGuid::Convert(bad, untouched));
    }
    // A refused text must leave the output as it was declared, even after several failures in a
    // row.
    EXPECT_EQ(untouched, GUID{});
}

// Opens the same dialog object twice. If the 90 pixels were taken off again at each opening, the
// second run would stand 180 below the layout height and fail.
TEST(CommentsDlg, CompactEveryTimeItOpensAndOKCopiesTheTexts)
{
    RecordingDialogs dialogs;
    CCommentsDlg dialog;
    dialog.m_strFirst = L"first";
    dialog.m_strSecond = L"second";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dialogs.OnDialog([&](QDialog&) {
            EXPECT_EQ(dialog.height(), CCommentsDlg::kLayoutHeight - 90);
            EXPECT_EQ(dialog.width(), CCommentsDlg::kLayoutWidth);
            EXPECT_EQ(dialog.GetButton(IDOK)->y(), CCommentsDlg::kButtonTop - 90);
            EXPECT_EQ(dialog.GetButton(IDCANCEL)->y(), CCommentsDlg::kButtonTop - 90);
            EXPECT_EQ(dialog.GetButton(IDOK)->x(), 150);
            EXPECT_TRUE(dialog.GetEdit(CCommentsDlg::kSecondTextId)->isHidden());
            EXPECT_TRUE(dialog.GetSecondLabel()->isHidden());
            // The second run sees the text accepted in the first one. It sets the same text again
            // but ends with Cancel, so the final result is Rejected.
            EXPECT_EQ(dialog.GetEdit(CCommentsDlg::kFirstTextId)->toPlainText(), run == 0 ? "first" : "edited");
            dialog.GetEdit(CCommentsDlg::kFirstTextId)->setPlainText("edited");
            dialog.GetButton(run == 0 ? IDOK : IDCANCEL)->click();
        });
        dialog.DoModal();
    }
    EXPECT_EQ(dialog.m_strFirst, L"edited");   // the second run was cancelled
    EXPECT_EQ(dialog.m_strSecond, L"second");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(MessageBoxDlg, SizesItselfToItsTextAndCentresOnItsOwner)
{
    RecordingDialogs dialogs;
    QWidget owner;
    owner.setGeometry(100, 200, 800, 600);
    CMessageBoxDlg box(&owner);
    box.m_strText = L"Word";
    box.DoModal();

    EXPECT_EQ(box.GetTextLabel()->text(), "Word");
    EXPECT_EQ(box.GetTextLabel()->font().family(), box.GetDialogFont().family());
    const QFontMetrics metrics(box.GetDialogFont());
    // The word is measured with the dialog's own font and the same wrapping, in a rectangle wide
    // enough that it stays on one line.
    const int word = metrics.boundingRect(QRect(0, 0, 2000, 1000), Qt::TextWordWrap, "Word").width();
    const QSize frame = box.frameGeometry().size() - box.size();
    EXPECT_EQ(box.GetTextLabel()->pos(), QPoint(8, 8));
    EXPECT_EQ(box.GetTextLabel()->width(), word + 6);
    EXPECT_EQ(box.width() + frame.width(), word + 6 + 16 + frame.width());
    const QPushButton* ok = box.GetOKButton();
    // The label starts 8 pixels down and another 8 separate it from the button, hence 16; a
    // further 8 below the button make the 24 in the box's height.
    EXPECT_EQ(ok->y(), box.GetTextLabel()->height() + 16);
    EXPECT_EQ(box.height(), box.GetTextLabel()->height() + ok->height() + 24);
    // Halving lets neighbouring pixels such as 500 and 501 compare equal, since centring an odd
    // width on an even one has to round.
    EXPECT_EQ(box.frameGeometry().center().x() / 2, owner.frameGeometry().center().x() / 2);
    EXPECT_NEAR(box.frameGeometry().center().y(), owner.frameGeometry().center().y(), 1);

    std::wstring paragraph;
    // 400 times 15 characters make 6000, far more than one line holds, so the same box must grow
    // in width up to its limit and then in height.
    for (int i = 0; i < 400; ++i)
        paragraph += L"wrapping words ";
    box.m_strText = paragraph;
    box.DoModal();
    // The label may take 55 percent of the screen's width plus 6 pixels: on a screen 1920 wide
    // that is 1056 + 6 = 1062.
    const int limit = QGuiApplication::primaryScreen()->geometry().width() * 55 / 100 + 6;
    EXPECT_LE(box.GetTextLabel()->width(), limit);
    EXPECT_GT(box.GetTextLabel()->width(), limit / 2);
    EXPECT_GT(box.GetTextLabel()->height(), metrics.height() * 3);
    EXPECT_NEAR(box.frameGeometry().center().x(), owner.frameGeometry().center().x(), 1);
}
