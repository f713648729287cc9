/*
 * Builds a dialog from one label and an OK button, and fits it to its text when it is initialised.
 * The constructor only creates the controls; OnInitDialog takes over m_strText and the font, and
 * ResizeDialog then measures the label, places both controls, fixes the size and centres the box.
 */
#include "orvane/controls/MessageBoxDlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "orvane/controls/ControlCodes.h"

namespace orvane_message_box {

QFont DialogFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace orvane_message_box

CMessageBoxDlg::CMessageBoxDlg(QWidget* parent)
    : CDialogBody(parent), m_font(orvane_message_box::DialogFont())
{
    m_text = new QLabel(this);
    SetControlId(m_text, kTextId);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);
    m_ok->resize(75, 25);
    ConnectOkCancel(m_ok, nullptr);
}

BOOL CMessageBoxDlg::OnInitDialog()
{
    m_text->setFont(m_font);
    m_text->setText(QString::fromStdWString(m_strText));
    m_ok->setFocus();
    // Must follow the font and the text, since the measuring reads both from the label.
    ResizeDialog();
    return 0;
}

void CMessageBoxDlg::ResizeDialog()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A screen 1920 wide gives a wrap width of 1056; without a screen, 1024 gives 563.
    const int wrapWidth = (screen != nullptr ? screen->geometry().width() : 1024) * 55 / 100;
    const QRect measured = QFontMetrics(m_text->font())
                               .boundingRect(QRect(0, 0, wrapWidth, 1000), Qt::TextWordWrap | Qt::AlignLeft,
                                             m_text->text());
    const int textWidth = measured.width();
    const int textHeight = measured.height();
    m_text->setGeometry(8, 8, textWidth + 6, textHeight);

    // The frame the window system adds around the client area; none before it is shown.
    const QSize frame = frameGeometry().size() - size();
    // Both sizes include the frame, which is taken off again for the client area. For a text of
    // 200 by 36 and no frame, the dialog is 222 by 85 and OK sits at (73, 52), which leaves 8
    // pixels below it.
    const int dialogWidth = textWidth + 6 + frame.width() + 16;
    const int dialogHeight = textHeight + frame.height() + m_ok->height() + 24;
    m_ok->move((dialogWidth - frame.width() - m_ok->width()) / 2, textHeight + 16);
    setFixedSize(dialogWidth - frame.width(), dialogHeight - frame.height());

    // Centres on the owner's top-level window, or on the screen's available area when there is no
    // parent.
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect around = owner != nullptr ? owner->frameGeometry()
                                          : (screen != nullptr ? screen->availableGeometry() : QRect());
    move(around.center().x() - dialogWidth / 2, around.center().y() - dialogHeight / 2);
}
