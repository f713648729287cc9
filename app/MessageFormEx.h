#pragma once
// The firmware version conflict: what the controller runs against what this program needs, with
// a mail link to the maker's support (when the settings name its address). Shown modally.
//
// Threads: the user-interface thread.

#include <string>

#include <QUrl>

#include "orvane/controls/DialogBody.h"

class QLabel;
struct SLumoVersionConflictInfo;

namespace App {

class MessageFormEx : public CDialogBody {
public:
    explicit MessageFormEx(QWidget* parent = nullptr);

    // The record's message is the firmware version required, its hardware record's firmware
    // version the current one.
    void SetVersionConflictInfo(const SLumoVersionConflictInfo& info);

    // "Current Firmware Version: " + current + "\n" + "Required Firmware Version: " + required.
    static std::wstring ConflictText(const std::wstring& strCurrent, const std::wstring& strRequired);
    // The mail to the support address: the conflict text with its line feeds as "%0A" and the
    // software version; empty without an address.
    static QUrl MailUrl(const QString& address, const std::wstring& strText, const std::wstring& strVersion);

    QLabel* Heading() const { return m_pHeading; }
    QLabel* Text() const { return m_pText; }
    QLabel* MailLink() const { return m_pMail; }
    const QUrl& Mail() const { return m_mail; }

private:
    QLabel* m_pHeading = nullptr;
    QLabel* m_pText = nullptr;
    QLabel* m_pMail = nullptr;
    QUrl m_mail;
};

}  // namespace App
