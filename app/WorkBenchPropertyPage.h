#pragma once
// The workbench's own page: the controller's address, the validation, the waveform file the
// controller takes on connecting, and the procedures run after initialising and before
// shutting down.
//
// Threads: the user-interface thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/KzoModelPropertyPage.h"

class QComboBox;
class QPushButton;

namespace App {

class WBInitSDConfUserCtrl;
class WorkBenchForm;

class WorkBenchPropertyPage : public KzoModelPropertyPage {
public:
    static constexpr const wchar_t* kNoBinFile = L"None";
    static constexpr const wchar_t* kSwitchQuestion = L"Please Switch OFF and Switch ON controller to update IP Address";

    explicit WorkBenchPropertyPage(QWidget* pParent = nullptr);

    // Binds the selectors to the workbench form's records and shows the stored address.
    void SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm) override;

    // The "*.bin" files the list offers: the per-user data folder first, then the program
    // folder, each name once.
    static std::vector<std::filesystem::path> BinFiles();
    // Null for "None", else the entry's name + ".bin".
    std::optional<std::wstring> GetSelAWGBinFile() const;

    int GetSelectedInitProcedureIndex() const override;
    int GetSelectedShutdownProcedureIndex() const override;
    CKzoModelDiagram* GetInitModelDiagram() const override;
    CKzoModelDiagram* GetShutDownModelDiagram() const override;
    void UpdateControls() override;
    void DisableValidateButton() override;
    void OnProcedureSpaceChanged(KzoModelEditorForm* pForm, int nChange) override;

    // The list disabled, and the chosen file downloaded; "None" downloads nothing.
    void OnConnectHardware();
    void OnDisconnectHardware();
    // The address field shows the controller's stored address.
    void ReloadAddress();
    // The field's text to the controller after the question; anything but a dotted IPv4 address
    // is refused with a message and the field reloaded.
    void OnSetIPAddress();

    QLineEdit* AddressField() const { return m_pAddress; }
    QPushButton* SetAddressButton() const { return m_pSetAddress; }
    QPushButton* ValidateButton() const { return m_pValidate; }
    QComboBox* BinFileList() const { return m_pBinFile; }
    WBInitSDConfUserCtrl* InitSelector() const { return m_pInit; }
    WBInitSDConfUserCtrl* ShutdownSelector() const { return m_pShutdown; }

private:
    void FillBinFiles();
    WorkBenchForm* Workbench() const;

    QLineEdit* m_pAddress = nullptr;
    QPushButton* m_pSetAddress = nullptr;
    QPushButton* m_pValidate = nullptr;
    QComboBox* m_pBinFile = nullptr;
    WBInitSDConfUserCtrl* m_pInit = nullptr;
    WBInitSDConfUserCtrl* m_pShutdown = nullptr;
    std::vector<std::filesystem::path> m_binFiles;   // in the list's order after "None"
    bool m_bFilling = false;
};

}  // namespace App
