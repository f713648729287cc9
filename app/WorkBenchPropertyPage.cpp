/*
 * Builds the workbench page and ties its controls to the execution manager, the hardware
 * configuration and the workbench form's selection records. The constructor creates the widgets
 * and fills the waveform list; SetDiagram then shows the stored address and binds the two
 * procedure selectors. A waveform choice is stored by name at once, but its file is downloaded
 * only when the hardware connects. For that step m_binFiles has to stay in step with the list,
 * shifted by one for "None".
 */
#include "app/WorkBenchPropertyPage.h"

#include <set>
#include <system_error>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "app/ProcSpaceForm.h"
#include "app/WBInitSDConfUserCtrl.h"
#include "app/WorkBenchForm.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Text.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

// Handed to the selectors as a function rather than a finished list, so each UpdateControls asks
// for the forms open at that moment. Without a main form the result is empty and only "None" is
// listed.
std::vector<ProcSpaceForm*> MainFormProcSpaces()
{
    IMainFormCallbacks* const pMain = GetMainFormCallbacks();
    return pMain != nullptr ? pMain->GetProcSpaceForms() : std::vector<ProcSpaceForm*>{};
}

}  // namespace

WorkBenchPropertyPage::WorkBenchPropertyPage(QWidget* pParent) : KzoModelPropertyPage(pParent)
{
    setObjectName(QStringLiteral("WorkBenchPropertyPage"));
    setWindowTitle(QStringLiteral("WorkBench"));
    QVBoxLayout* const pColumn = Column();
    // With 4 items in the column nAt is 3: the five widgets go in at 3 to 7 and push the stretch
    // to 8.
    const int nAt = pColumn->count() - 1;   // above the stretch

    auto* const pController = new QGroupBox(QStringLiteral("Controller"), this);
    auto* const pControllerForm = new QFormLayout(pController);
    m_pAddress = new QLineEdit(pController);
    m_pAddress->setObjectName(QStringLiteral("IP Address"));
    pControllerForm->addRow(QStringLiteral("IP Address"), m_pAddress);
    m_pSetAddress = new QPushButton(QStringLiteral("Set IP Address"), pController);
    m_pSetAddress->setObjectName(QStringLiteral("Set IP Address"));
    pControllerForm->addRow(QString(), m_pSetAddress);
    pColumn->insertWidget(nAt, pController);

    m_pValidate = new QPushButton(QStringLiteral("Validate"), this);
    m_pValidate->setObjectName(QStringLiteral("Validate"));
    pColumn->insertWidget(nAt + 1, m_pValidate);

    auto* const pAWG = new QGroupBox(QStringLiteral("AWG"), this);
    auto* const pAWGForm = new QFormLayout(pAWG);
    m_pBinFile = new QComboBox(pAWG);
    m_pBinFile->setObjectName(QStringLiteral("Bin File"));
    pAWGForm->addRow(QStringLiteral("Bin File"), m_pBinFile);
    pColumn->insertWidget(nAt + 2, pAWG);

    m_pInit = new WBInitSDConfUserCtrl(this);
    m_pInit->SetConfigurationName(L"Post-Initialize");
    pColumn->insertWidget(nAt + 3, m_pInit);
    m_pShutdown = new WBInitSDConfUserCtrl(this);
    m_pShutdown->SetConfigurationName(L"Pre-Shutdown");
    pColumn->insertWidget(nAt + 4, m_pShutdown);

    // Filled before the signal is connected, so showing the stored choice doesn't write it back.
    FillBinFiles();
    QObject::connect(m_pSetAddress, &QPushButton::clicked, this, [this] { OnSetIPAddress(); });
    QObject::connect(m_pValidate, &QPushButton::clicked, this, [this] { Validate(); });
    // The shown text is what gets stored, so choosing "None" stores that word and not an empty
    // name.
    QObject::connect(m_pBinFile, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (m_bFilling || nIndex < 0)
            return;
        CHWConfigurationFile::GetInstance()->SetAWGFile(m_pBinFile->itemText(nIndex).toStdWString());
    });
}

std::vector<std::filesystem::path> WorkBenchPropertyPage::BinFiles()
{
    std::vector<std::filesystem::path> files;
    std::set<std::wstring> names;
    // The folder order decides between files of the same name: with wave.bin in both, the second
    // insert of "wave" fails and the per-user file stays.
    for (const std::filesystem::path& folder : {platform::UserDataFolder(), platform::FromStoredPath(CILUtility::GetModuleFolder())}) {
        std::error_code error;
        // The error-code forms keep a missing or unreadable folder from throwing; its loop just
        // ends. The code is declared anew for each folder, so one failure doesn't stop the other.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::filesystem::path& file = it->path();
            // The extension is compared exactly, so a file ending in ".BIN" is not offered.
            if (file.extension() != ".bin" || !it->is_regular_file(error))
                continue;
            if (names.insert(file.stem().wstring()).second)
                files.push_back(file);
        }
    }
    return files;
}

void WorkBenchPropertyPage::FillBinFiles()
{
    // Clearing and refilling move the current index, and unmuted each move to a valid entry would
    // overwrite the stored name before it is read below.
    m_bFilling = true;
    m_pBinFile->clear();
    m_pBinFile->addItem(QString::fromWCharArray(kNoBinFile));
    m_binFiles = BinFiles();
    const std::wstring strStored = CHWConfigurationFile::GetInstance()->GetAWGFile();
    // Stays 0 when the stored file is not found: the list shows "None" while the configuration
    // keeps its name.
    int nSelected = 0;
    for (const std::filesystem::path& file : m_binFiles) {
        m_pBinFile->addItem(QString::fromStdWString(file.stem().wstring()));
        if (file.stem().wstring() == strStored)
            nSelected = m_pBinFile->count() - 1;
    }
    m_pBinFile->setCurrentIndex(nSelected);
    m_pBinFile->setEnabled(!CLWorkspaces::Instance()->IsHardwareConnected());
    m_bFilling = false;
}

std::optional<std::wstring> WorkBenchPropertyPage::GetSelAWGBinFile() const
{
    if (m_pBinFile->currentIndex() <= 0)
        return std::nullopt;
    // A bare file name without its folder; OnConnectHardware uses m_binFiles instead because the
    // download needs the full path.
    return m_pBinFile->currentText().toStdWString() + L".bin";
}

WorkBenchForm* WorkBenchPropertyPage::Workbench() const { return dynamic_cast<WorkBenchForm*>(GetEditorForm()); }

void WorkBenchPropertyPage::SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm)
{
    KzoModelPropertyPage::SetDiagram(pDiagram, pForm);
    ReloadAddress();
    if (WorkBenchForm* const pWorkbench = Workbench()) {
        // The selectors keep raw pointers to these records, which are members of the workbench
        // form, so the form must outlive their use. With another kind of form the earlier binding
        // stays.
        m_pInit->Bind(&pWorkbench->InitSelection(), MainFormProcSpaces);
        m_pShutdown->Bind(&pWorkbench->ShutdownSelection(), MainFormProcSpaces);
    }
}

void WorkBenchPropertyPage::ReloadAddress()
{
    m_pAddress->setText(QString::fromStdWString(IExecutionManager::GetInstance()->GetSharcIP()));
}

void WorkBenchPropertyPage::OnSetIPAddress()
{
    // The trimmed text is both checked and sent, so blanks around a pasted address don't matter.
    // The check comes before the question, so nobody is asked to switch the controller off and on
    // for unusable text.
    const std::wstring strText = m_pAddress->text().trimmed().toStdWString();
    if (!platform::ParseIpv4(platform::ToUtf8(strText))) {
        GetUserDialogs().MessageBox(this, L"\"" + strText + L"\" is not an IP address: four numbers 0 to 255 with dots.",
                                    kAppCaption, MB_OK | MB_ICONEXCLAMATION);
        ReloadAddress();
        return;
    }
    if (GetUserDialogs().MessageBox(this, kSwitchQuestion, kAppCaption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
        // Declining puts the stored address back, so the field doesn't go on showing one that was
        // not sent.
        ReloadAddress();
        return;
    }
    IExecutionManager::GetInstance()->SetSharcIP(strText, 1);
}

int WorkBenchPropertyPage::GetSelectedInitProcedureIndex() const { return m_pInit->GetSelectedProcedureIndex(); }
int WorkBenchPropertyPage::GetSelectedShutdownProcedureIndex() const { return m_pShutdown->GetSelectedProcedureIndex(); }
CKzoModelDiagram* WorkBenchPropertyPage::GetInitModelDiagram() const { return m_pInit->GetModelDiagram(); }
CKzoModelDiagram* WorkBenchPropertyPage::GetShutDownModelDiagram() const { return m_pShutdown->GetModelDiagram(); }

void WorkBenchPropertyPage::UpdateControls()
{
    m_pInit->UpdateControls();
    m_pShutdown->UpdateControls();
    // Only the enabled state follows here; the files themselves are not searched again.
    m_pBinFile->setEnabled(!CLWorkspaces::Instance()->IsHardwareConnected());
}

void WorkBenchPropertyPage::DisableValidateButton() { m_pValidate->setEnabled(false); }

void WorkBenchPropertyPage::OnProcedureSpaceChanged(KzoModelEditorForm* pForm, int nChange)
{
    // A form of another kind becomes null, which the selectors ignore. Both hear of each change
    // and sort it out by their own type.
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(pForm);
    m_pInit->OnProcedureSpaceChanged(pSpace, nChange);
    m_pShutdown->OnProcedureSpaceChanged(pSpace, nChange);
}

void WorkBenchPropertyPage::OnConnectHardware()
{
    // Locked before the download so that the choice can't change while connected;
    // OnDisconnectHardware unlocks it.
    m_pBinFile->setEnabled(false);
    const int nIndex = m_pBinFile->currentIndex();
    if (nIndex <= 0 || nIndex > static_cast<int>(m_binFiles.size()))
        return;
    // The list counts "None", the vector doesn't: entry 3 is m_binFiles[2]. The test above rejects
    // 0, -1 and anything past the vector's end.
    IExecutionManager::GetInstance()->DownloadAWGBinFile(
        platform::ToStoredPath(m_binFiles[static_cast<std::size_t>(nIndex - 1)]));
}

void WorkBenchPropertyPage::OnDisconnectHardware() { m_pBinFile->setEnabled(true); }

}  // namespace App
