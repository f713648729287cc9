// The main form's part of the link with the offline program: starting it attached, the close
// request and the closed notice, the colour-table reload and the page handed over into the
// scan-area windows.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <system_error>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/MainForm.h"
#include "app/OrqPageHandOver.h"
#include "app/ScanAreaWindow.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/KzoItem.h"
#include "orvane/foundation/DesktopMessages.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"

namespace App {

namespace {

std::wstring DefaultSpmFolder()
{
    const char* const home = std::getenv("HOME");
    const std::filesystem::path base = home != nullptr && home[0] == '/' ? std::filesystem::path(home) : std::filesystem::path("/");
    return (base / "spmdata").wstring();
}

// "LumoOrq" beside the program, as installed; in the build tree each program has a folder of its
// own.
std::filesystem::path OrqBesideProgram()
{
    const std::filesystem::path folder = platform::ProgramFolder();
    const std::filesystem::path beside = folder / "LumoOrq";
    std::error_code error;
    if (std::filesystem::exists(beside, error))
        return beside;
    const std::filesystem::path built = folder.parent_path() / "lumoorq" / "LumoOrq";
    return std::filesystem::exists(built, error) ? built : beside;
}

}  // namespace

void MainForm::SetDesktopMessages(CDesktopMessages* pMessages)
{
    if (m_pDesktopMessages != nullptr) {
        for (const wchar_t* name : {CAppPrefPersistence::ORQ_CLOSED_MESSAGE, CAppPrefPersistence::CLUT_RELOAD_MESSAGE})
            m_pDesktopMessages->On(name, nullptr);
        m_pDesktopMessages->On(platform::kCopyDataMessage, nullptr);
        if (m_pDesktopMessages->IsOpen())
            m_pDesktopMessages->Bus().SetMainWindowTitle(L"");
        QObject::disconnect(m_titleConnection);
    }
    m_pDesktopMessages = pMessages;
    if (pMessages == nullptr)
        return;
    // Only broadcasts of the bus's peers of this user arrive here, and never this program's own.
    pMessages->On(CAppPrefPersistence::ORQ_CLOSED_MESSAGE, [this](const platform::DesktopMessage& message) {
        if (message.kind == platform::DesktopMessage::Kind::Broadcast)
            OnOrqClosed();
    });
    pMessages->On(CAppPrefPersistence::CLUT_RELOAD_MESSAGE, [this](const platform::DesktopMessage& message) {
        if (message.kind == platform::DesktopMessage::Kind::Broadcast)
            ReLoadCLUTConfFile();
    });
    pMessages->On(platform::kCopyDataMessage, [this](const platform::DesktopMessage& message) { OnCopyData(message); });
    // The offline program finds this window by its caption.
    const auto publish = [this] {
        if (m_pDesktopMessages != nullptr && m_pDesktopMessages->IsOpen())
            m_pDesktopMessages->Bus().SetMainWindowTitle(windowTitle().toStdWString());
    };
    m_titleConnection = QObject::connect(this, &QWidget::windowTitleChanged, this, publish);
    publish();
}

void MainForm::SetOrqProgram(const std::filesystem::path& program, const std::filesystem::path& output)
{
    m_orqProgram = program;
    m_orqOutput = output;
}

void MainForm::StartOrqProcess()
{
    if (!m_orqProcess)
        m_orqProcess = 0;
    const std::filesystem::path program = m_orqProgram.empty() ? OrqBesideProgram() : m_orqProgram;
    const std::wstring strSave = m_strScanSaveFolder.empty() ? DefaultSpmFolder() : m_strScanSaveFolder;
    const std::wstring strOmbrix = m_strOmbrixFolder.empty() ? DefaultSpmFolder() : m_strOmbrixFolder;
    // One argument, never through a shell: the folders are text whatever they hold.
    const std::wstring argument =
        L" Lumo_Attached#" + (std::filesystem::path(strSave) / "Sample.txt").wstring() + L"#" + strOmbrix;
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.setArguments(QStringList{QString::fromStdWString(argument)});
    if (!m_orqOutput.empty()) {
        const QString output = QString::fromStdString(m_orqOutput.string());
        process.setStandardOutputFile(output, QIODevice::Append);
        process.setStandardErrorFile(output, QIODevice::Append);
    }
    qint64 pid = 0;
    // A missing program is not reported; a second offline program ends itself.
    if (!process.startDetached(&pid)) {
        AddToLog(L"LumoOrq could not be started from " + program.wstring());
        if (m_orqProcess == 0)
            m_orqProcess.reset();
        return;
    }
    // The record is of the first child; a later start finds it running and ends itself.
    if (m_orqProcess == 0)
        m_orqProcess = pid;
}

void MainForm::SendCloseMSGToLumoOrq()
{
    if (!m_orqProcess || m_pDesktopMessages == nullptr || !m_pDesktopMessages->IsOpen())
        return;
    m_pDesktopMessages->Bus().Broadcast(CAppPrefPersistence::LUMO_CLOSE_ORQ_MESSAGE, 0, 0);
}

void MainForm::OnOrqClosed()
{
    m_orqProcess.reset();
}

void MainForm::OnCopyData(const platform::DesktopMessage& message)
{
    std::wstring why;
    const std::optional<SLoadImageInScanArea> page = TakeLoadImageInScanAreaMessage(message, why);
    if (!page) {
        AddToLog(why);
        return;
    }
    OnLoadImageInScanAreaWnd(page->strPath, page->guid);
}

void MainForm::OnLoadImageInScanAreaWnd(const std::wstring& strPath, const GUID& guid)
{
    CKzoModelDiagram* const pWorkbench = GetWorkbenchModel();
    if (pWorkbench == nullptr)
        return;
    std::list<CKzoItem*> windows;
    CConfigVector::GetSAWItems(&pWorkbench->GetChildItemList(), &windows);
    for (CKzoItem* pItem : windows)
        LoadImageInScanAreaWnd(pItem, strPath, guid);
}

void MainForm::LoadImageInScanAreaWnd(CKzoItem* pItem, const std::wstring& strPath, const GUID& guid)
{
    if (pItem == nullptr)
        return;
    auto* const pObject =
        dynamic_cast<CKzoScanAreaItemObject*>(static_cast<CKzoItemObject*>(pItem->GetUserData(CKzoItemObject::kUserDataKey)));
    if (pObject == nullptr)
        return;
    IKzoScanAreaPage* const pPage = pObject->GetScanAreaPage();
    if (pPage == nullptr || pPage->GetScanAreaWindow() == nullptr)
        return;
    pPage->GetScanAreaWindow()->LoadImageFromOrq(strPath, guid);
}

}  // namespace App
