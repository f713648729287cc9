#pragma once
// "About Lumo": the maker's contact block (from the settings), the versions of the program, the
// controller and its firmware, and OK. Shown modally.
//
// Threads: the user-interface thread.

#include <string>

#include "kzo/model/LumoHardwareInfo.h"
#include "orvane/controls/DialogBody.h"

class QLabel;
class QPlainTextEdit;

namespace App {

class AboutForm : public CDialogBody {
public:
    // The chassis serial a controller without one reports.
    static constexpr const wchar_t* kNoChassisSerial = L"65535";

    explicit AboutForm(QWidget* parent = nullptr);

    // The versions text: the hardware type while connected, the chassis serial unless it has
    // none, the software and firmware versions and the controller's further text.
    static std::wstring VersionsText(const SLumoHardwareInfo& info, bool bConnected, const std::wstring& strVersion);

    void SetVersions(const SLumoHardwareInfo& info, bool bConnected);
    QPlainTextEdit* VersionsBox() const { return m_pVersions; }
    QLabel* ContactBlock() const { return m_pContact; }

private:
    QLabel* m_pContact = nullptr;
    QPlainTextEdit* m_pVersions = nullptr;
};

}  // namespace App
