/*
 * Lays out the About dialog once in the constructor and composes its version text apart from the
 * widgets, in a static function. SetVersions joins the two: it has the text built from the
 * controller's information and the program's version, then puts it in the read-only box. Until
 * SetVersions is called, that box is empty.
 */
#include "app/AboutForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LumoApp.h"
#include "kzo/model/ILUtility.h"
#include "platform/Format.h"

namespace App {

AboutForm::AboutForm(QWidget* parent) : CDialogBody(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Lumo"));
    auto* const pLayout = new QVBoxLayout(this);   // the dialog's, as are its children
    auto* const pName = new QLabel(QStringLiteral("<b>Lumo</b> \u2014 acquisition software of the scanning probe controller"), this);
    pLayout->addWidget(pName);
    m_pContact = new QLabel(this);
    m_pContact->setObjectName(QStringLiteral("ContactBlock"));
    m_pContact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString contact = CLumoApp::SupportSetting(QStringLiteral("Contact"));
    m_pContact->setText(contact);
    // The label stays in the layout but is hidden when the setting is empty, so no blank row
    // shows.
    m_pContact->setVisible(!contact.isEmpty());
    pLayout->addWidget(m_pContact);
    pLayout->addWidget(new QLabel(QStringLiteral("Revision Information:"), this));
    m_pVersions = new QPlainTextEdit(this);
    m_pVersions->setObjectName(QStringLiteral("Versions"));
    m_pVersions->setReadOnly(true);
    pLayout->addWidget(m_pVersions);
    auto* const pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pLayout->addWidget(pButtons);
    ConnectOkCancel(pButtons->button(QDialogButtonBox::Ok), nullptr);
    resize(440, 300);
}

std::wstring AboutForm::VersionsText(const SLumoHardwareInfo& info, bool bConnected, const std::wstring& strVersion)
{
    std::wstring text;
    if (bConnected)
        text += platform::Format(L"Hardware Type: %s", info.m_strHardwareType.c_str());
    if (info.m_strChassisSerial != kNoChassisSerial)
        text += platform::Format(L"\r\nChassis SN: %s\r\n", info.m_strChassisSerial.c_str());
    // With no chassis serial written, this ends the hardware type line. After a serial, which
    // brings its own line break, it leaves one empty line before the software version.
    text += L"\r\n";
    text += L"Software Version: " + strVersion + L"\r\n";
    text += platform::Format(L"Firmware Version: %s", info.m_strFirmwareVersion.c_str());
    text += info.m_strExtra;
    return text;
}

void AboutForm::SetVersions(const SLumoHardwareInfo& info, bool bConnected)
{
    QString text = QString::fromStdWString(VersionsText(info, bConnected, CILUtility::GetVersionString()));
    // Done on the finished text, so CR LF pairs inside the controller's m_strExtra are turned into
    // plain line feeds too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pVersions->setPlainText(text);
}

}  // namespace App
