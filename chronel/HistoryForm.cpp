/*
 * Hosts the viewer control in a top-level window and opens a history into it. Both ShowHistory
 * overloads end in Open, which checks the history completely before it touches the control, so a
 * false result leaves the control as it was. The remaining methods pass straight on to the
 * control.
 */
#include "chronel/HistoryForm.h"

#include <filesystem>

#include "chronel/ChronelControl.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryView.h"
#include "chronel/KzoHistoryPtr.h"
#include "kzohistory/HistoryManager.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvPage.h"

namespace Chronel {

HistoryForm::HistoryForm(QWidget* parent) : QMainWindow(parent), CTWin(this)
{
    setObjectName(QStringLiteral("Chronel"));
    setWindowTitle(QStringLiteral("Chronel"));
    // Closing deletes the form, so one that is shown must have been made with new and must have no
    // other owner; CHistory releases its pointer before showing it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pControl = new ChronelControl(this);
    setCentralWidget(m_pControl);
    resize(kClientWidth, kClientHeight);
    // The keys go to the chart first, not to the first button of the tool bar.
    m_pControl->GetView()->GetGraphControl()->setFocus();
}

HistoryForm::~HistoryForm() = default;

bool HistoryForm::ShowHistory(CKyvPage& page, int nFirstPixel, int nLastPixel, IHistory* pCallback)
{
    std::wstring strIndexFile;
    std::wstring strFolder;
    page.GetPixel2TimeFile(strIndexFile);
    page.GetHistoryPath(strFolder);
    return Open(strFolder, strIndexFile, nFirstPixel, nLastPixel, pCallback);
}

bool HistoryForm::ShowHistory(const std::wstring& strFolder, IHistory* pCallback)
{
    // With no index name and no pixels to look up, the view starts on the first second.
    return Open(strFolder, std::wstring(), 0, 0, pCallback);
}

bool HistoryForm::Open(const std::wstring& strFolder, const std::wstring& strIndexName, int nFirstPixel,
                       int nLastPixel, IHistory* pCallback)
{
    if (strFolder.empty())
        return false;
    KzoHistoryPtr pHistory(CHistoryManager::GetInstance()->GetHistory(strFolder));
    std::wstring strIHLName;
    // A history that opens but names no experiment file is refused here, while the control is
    // still untouched.
    if (!pHistory || !pHistory->GetIHLFileName(strIHLName) || strIHLName.empty())
        return false;
    std::wstring strIndexPath;
    // Only the file name is kept and then joined to the history folder, so a path stored in the
    // page does not decide where the index is looked for. An empty name leaves the path empty.
    const std::wstring strIndexFile = platform::StoredFileName(strIndexName);
    if (!strIndexFile.empty()) {
        const std::filesystem::path folder(platform::ToUtf8(strFolder));
        strIndexPath = platform::FromUtf8((folder / platform::ToUtf8(strIndexFile)).string());
    }
    // The control takes over the history pointer, so pHistory must not be used after this call.
    m_pControl->ShowHistory(strIndexPath, nFirstPixel, nLastPixel, std::move(pHistory), pCallback);
    return true;
}

void HistoryForm::ResetInterfacePtr()
{
    m_pControl->ResetInterfacePtr();
}

void HistoryForm::CheckAndShowParameterChannel()
{
    m_pControl->CheckAndShowParameterChannel();
}

}  // namespace Chronel
