#include "app/MainForm.h"

#include <cstdio>

#include <QMdiArea>
#include <QStatusBar>

#include "app/LApplication.h"
#include "kzo/model/HWConfigurationFile.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace App {

MainForm::MainForm(int nProbeID, QWidget* parent) : QMainWindow(parent), CTWin(this), m_nProbeID(nProbeID)
{
    setObjectName(QStringLiteral("MainForm"));
    m_pDocuments = new QMdiArea(this);   // owned by the window
    m_pDocuments->setViewMode(QMdiArea::TabbedView);
    m_pDocuments->setDocumentMode(true);
    m_pDocuments->setTabsClosable(true);
    setCentralWidget(m_pDocuments);
    statusBar();
    resize(1024, 700);
    setWindowTitle(QString::fromStdWString(CaptionFor(0)));
    SetMainFormCallbacks(this);
}

MainForm::~MainForm()
{
    if (GetMainFormCallbacks() == this)
        SetMainFormCallbacks(nullptr);
}

std::wstring MainForm::CaptionFor(int nProbeID)
{
    return nProbeID > 0 ? platform::Format(L"Lumo Tandemo[%d]", nProbeID) : std::wstring(L"Lumo");
}

void MainForm::WriteToStandardError(std::wstring_view line)
{
    const std::string text = "Lumo: " + platform::ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void MainForm::AddLogLines(std::wstring_view line)
{
    m_logLines.emplace_back(line);
    WriteToStandardError(line);
}

void MainForm::AddOutputLines(std::wstring_view line)
{
    m_outputLines.emplace_back(line);
    WriteToStandardError(line);
}

void MainForm::InitialUpdate()
{
    show();
    setWindowTitle(QString::fromStdWString(CaptionFor(m_nProbeID)));
}

// Filled as the editors, the console, the views and the session commands arrive.
void MainForm::ForthReply(std::wstring_view) {}
void MainForm::SelectAllInEditor() {}
void MainForm::DeleteInEditor() {}
void MainForm::RefreshPaletteEntry(CKzoItemInfo*) {}
void MainForm::ShowPlainMessage(std::wstring_view) {}
void MainForm::SetExecutionState(intptr_t) {}
void MainForm::NotifyWorkspaceListeners(intptr_t) {}
void MainForm::ShowNotificationMessage(std::wstring_view) {}
void MainForm::SavePathChanged(intptr_t) {}
void MainForm::OnProcedureEnded() {}
void MainForm::OnHardwareItemsStarted() {}
void MainForm::OnHardwareStopped() {}
void MainForm::OnControllerAddressSet(intptr_t) {}
void MainForm::OnRecompileAll() {}
void MainForm::OnReconnect() {}
void MainForm::ShowVersionConflict(const SLumoVersionConflictInfo&) {}
void MainForm::LoadRecentFileList() {}
void MainForm::ResetIHL() {}

// No experiment document is read or written yet: both report failure.
BOOL MainForm::OpenIhlFile(const std::wstring&, BOOL, BOOL, BOOL) { return FALSE; }
BOOL MainForm::SaveAllItems(const std::wstring&, BOOL, BOOL) { return FALSE; }

void MainForm::OnConnectionState(bool bConnected)
{
    ShowConnectionState(bConnected);
}

void MainForm::ShowConnectionState(bool bConnected)
{
    if (m_bConnectionShown == bConnected)
        return;
    m_bConnectionShown = bConnected;
    const CHWConfigurationFile* const pConf = CHWConfigurationFile::GetInstance();
    SLumoHardwarePortSettings ports;
    pConf->GetLumoHWPortSettings(ports);
    // The link tries the loopback address when the configuration names none.
    std::wstring strAddress = pConf->GetSharcIP();
    if (strAddress.empty())
        strAddress = L"127.0.0.1";
    if (bConnected) {
        const std::wstring text = L"controller connected at " + strAddress;
        statusBar()->showMessage(QString::fromStdWString(text), kConnectedMessageMs);
        WriteToStandardError(text);
        return;
    }
    const std::wstring text = platform::Format(L"no controller answers at %s (console port %d); Lumo keeps trying",
                                               strAddress.c_str(), ports.nConsolePort);
    statusBar()->showMessage(QString::fromStdWString(text));
    WriteToStandardError(text);
}

void MainForm::EndSession()
{
    // Nobody is there to answer a question: what the session holds is written, then it ends.
    if (CLApplication* pApplication = CLApplication::Peek())
        pApplication->SavePersistence();
    close();
}

}  // namespace App
