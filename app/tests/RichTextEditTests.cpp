// The rich text control of a parameter: what its listeners hear while the user types, and which
// links a click may open.
#include <string>
#include <vector>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "app/RichTextEditControl.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/tests/support/RecordingDialogs.h"

namespace App {
namespace {

// Records the changes told and the links opened, with an opener that only notes the address, so no
// browser starts.
class RichTextEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The host widget is the parent and deletes the control. It is declared after the two
        // lists and so destroyed before them, which keeps the handlers from outliving what they
        // write to.
        m_pEdit = new RichTextEditControl(&m_host);
        m_pEdit->setGeometry(0, 0, 300, 120);
        m_pEdit->SetLinkOpener([this](const QUrl& url) { m_opened.push_back(url.toString().toStdString()); });
        m_pEdit->AddTextChangedHandler([this](RichTextEditControl&, const std::wstring& strText, bool bEnter) {
            m_changes.push_back({strText, bEnter});
        });
        m_host.resize(300, 120);
        m_host.show();
        m_host.activateWindow();
        // Key presses and focus need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    }

    // Clicks into the text at the character at nPosition.
    void ClickAt(int nPosition)
    {
        QTextCursor cursor(m_pEdit->document());
        cursor.setPosition(nPosition);
        // The cursor rectangle lies on the left edge of the character; two pixels to the right
        // puts the click inside it. The rectangle is in viewport coordinates, hence the click on
        // the viewport.
        const QPoint point = m_pEdit->cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(m_pEdit->viewport(), Qt::LeftButton, {}, point);
    }

    struct SChange {
        std::wstring strText;
        bool bEnter;
        bool operator==(const SChange&) const = default;
    };
    RecordingDialogs m_dialogs;
    std::vector<SChange> m_changes;
    std::vector<std::string> m_opened;
    QWidget m_host;
    RichTextEditControl* m_pEdit = nullptr;
};

TEST_F(RichTextEditTest, TypingTellsEachChangeAndEnterSeparately)
{
    m_pEdit->SetText(L"Tip");
    // Text set by the program is not told to the listeners.
    EXPECT_TRUE(m_changes.empty());
    m_pEdit->setFocus();
    m_pEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_pEdit, "s");
    QTest::keyClick(m_pEdit, Qt::Key_Return);
    // Return is told twice: first as a change of the text, then as the Enter key with the same
    // text.
    const std::vector<SChange> expected = {{L"Tips", false}, {L"Tips\n", false}, {L"Tips\n", true}};
    EXPECT_EQ(m_changes, expected);
    EXPECT_EQ(m_pEdit->GetLineCount(), 2);
}

TEST_F(RichTextEditTest, OnlyWebAndMailLinksAreOffered)
{
    struct Case {
        const char* url;
        bool bOffered;
    };
    // The scheme is compared without regard to case, and it is not enough alone: a web link needs
    // a host and a mail link an address. A drive letter parses as a scheme of its own and is
    // refused.
    const Case cases[] = {
        {"https://example.org", true}, {"http://example.org/a?b=1", true}, {"mailto:someone@example.org", true},
        {"HTTPS://example.org", true}, {"file:///bin/sh", false},           {"javascript:alert(1)", false},
        {"http:///nohost", false},     {"C:/Windows/system32/cmd.exe", false}, {"ftp://example.org", false},
        {"mailto:", false},            {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(RichTextEditControl::IsOfferedLink(QUrl(c.url)), c.bOffered);
    }
}

TEST_F(RichTextEditTest, ALinkOpensOnlyAfterTheUserAgrees)
{
    m_pEdit->SetText(L"see https://example.org now");
    m_dialogs.Answer(IDNO);
    // Position 8 is the "s" of "https", as the link begins at position 4.
    ClickAt(8);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_NE(m_dialogs.Calls()[0].text.find(L"https://example.org"), std::wstring::npos);
    EXPECT_TRUE(m_opened.empty());

    m_dialogs.Answer(IDYES);
    ClickAt(8);
    // The second click asks again, so an answer holds for one click only.
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://example.org"});
}

TEST_F(RichTextEditTest, OtherLinksStayText)
{
    m_pEdit->SetText(L"run file:///bin/sh here");
    // Yes is ready as the answer, so it is the link check and not a refusal by the user that keeps
    // the opener from being called.
    m_dialogs.Answer(IDYES);
    ClickAt(8);
    EXPECT_TRUE(m_dialogs.Calls().empty());
    // A direct call is refused as well, again without a question.
    EXPECT_FALSE(m_pEdit->OpenLink(QUrl("file:///bin/sh")));
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace App
