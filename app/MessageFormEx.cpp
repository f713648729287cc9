/*
 * Shows a firmware version mismatch and offers a prepared mail about it. The constructor builds
 * the form with its version text and link still empty, and SetVersionConflictInfo must fill them
 * before it is shown. The text from ConflictText goes both to the label and, through MailUrl, into
 * the mail's body. The validity of m_mail then decides whether the link is visible and whether a
 * click opens anything.
 */
#include "app/MessageFormEx.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include "app/LumoApp.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ModelRecords.h"

namespace App {

MessageFormEx::MessageFormEx(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("MessageFormEx"));
    setWindowTitle(QStringLiteral("Lumo"));
    auto* const pLayout = new QVBoxLayout(this);   // the dialog's, as are its children
    auto* const pRow = new QHBoxLayout;
    auto* const pIcon = new QLabel(this);
    pIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    pRow->addWidget(pIcon, 0, Qt::AlignTop);
    auto* const pColumn = new QVBoxLayout;
    m_pHeading = new QLabel(QStringLiteral("Your firmware is not compatible with this version of application"), this);
    QFont bold = m_pHeading->font();
    bold.setBold(true);
    m_pHeading->setFont(bold);
    pColumn->addWidget(m_pHeading);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("ConflictText"));
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pColumn->addWidget(m_pText);
    m_pMail = new QLabel(this);
    m_pMail->setObjectName(QStringLiteral("MailLink"));
    // Rich text turns the anchor into a link. The label is not set to open links itself, so a
    // click arrives as linkActivated.
    m_pMail->setTextFormat(Qt::RichText);
    // Only the mail this form made opens, never a link of the text.
    QObject::connect(m_pMail, &QLabel::linkActivated, this, [this](const QString&) {
        if (m_mail.isValid())
            QDesktopServices::openUrl(m_mail);
    });
    pColumn->addWidget(m_pMail);
    pRow->addLayout(pColumn, 1);
    pLayout->addLayout(pRow);
    auto* const pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pLayout->addWidget(pButtons);
    ConnectOkCancel(pButtons->button(QDialogButtonBox::Ok), nullptr);
}

std::wstring MessageFormEx::ConflictText(const std::wstring& strCurrent, const std::wstring& strRequired)
{
    return L"Current Firmware Version: " + strCurrent + L"\n" + L"Required Firmware Version: " + strRequired;
}

// Percent-encoding keeps a space, "&" or "#" in the text from breaking the address or starting
// another mail field; only ":" is exempted. Current version 1, required 2 and software 3 give the
// body
// "Current%20Firmware%20Version:%201%0ARequired%20Firmware%20Version:%202%0ASoftware%20Version:%203".
QUrl MessageFormEx::MailUrl(const QString& address, const std::wstring& strText, const std::wstring& strVersion)
{
    if (address.isEmpty())
        return {};
    // Each line encoded on its own; the line feeds between them are the mail's "%0A".
    const auto encoded = [](const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part, ":")); };
    QStringList lines;
    for (const QString& line : QString::fromStdWString(strText).split(QLatin1Char('\n')))
        lines.push_back(encoded(line));
    const QString body = lines.join(QStringLiteral("%0A")) + QStringLiteral("%0A") +
                         encoded(QStringLiteral("Software Version: ") + QString::fromStdWString(strVersion));
    // The parts are already encoded, and strict mode takes them as they are: a malformed address
    // gives an invalid URL, which hides the link, instead of a repaired one.
    return QUrl(QStringLiteral("mailto:") + address + QStringLiteral("?subject=Firmware%20version%20mismatch&body=") + body,
                QUrl::StrictMode);
}

void MessageFormEx::SetVersionConflictInfo(const SLumoVersionConflictInfo& info)
{
    // Appended to the constructor's title, which gives "Lumo Firmware version mismatch".
    setWindowTitle(windowTitle() + QStringLiteral(" Firmware version mismatch"));
    const std::wstring text = ConflictText(info.m_hardwareInfo.m_strFirmwareVersion, info.m_strMessage);
    m_pText->setText(QString::fromStdWString(text));
    m_mail = MailUrl(CLumoApp::SupportSetting(QStringLiteral("MailAddress")), text, CILUtility::GetVersionString());
    // The target "#mail" is only a placeholder; the click handler ignores it and opens m_mail.
    m_pMail->setText(m_mail.isValid() ? QStringLiteral("<a href=\"#mail\">Write to the support</a>") : QString());
    m_pMail->setVisible(m_mail.isValid());
}

}  // namespace App
