#pragma once
// The page of a LabVIEW item: the VI file it names, chosen by hand or with the file dialog, and
// whether it runs and is waited for. The page only edits the item's parameters; it never starts a
// VI. User-interface thread only.

#include <memory>

#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoParamControlHandler.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace App {

class KzoLabviewItemPage : public KzoItemPropertyPageBase {
public:
    explicit KzoLabviewItemPage(int nPosition, QWidget* pParent = nullptr);

    // Binds the page to the object and shows its item's values.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override;
    // Makes the page of the LabVIEW kind for the page choice.
    static void Register();

    QLineEdit* GetFileEdit() const { return m_pFile; }
    QToolButton* GetBrowseButton() const { return m_pBrowse; }
    QCheckBox* GetEnableCheck() const { return m_pEnable; }
    QCheckBox* GetWaitCheck() const { return m_pWait; }

private:
    void ShowValues();
    void Browse();

    KzoParamControlHandler m_handler;
    QLineEdit* m_pFile = nullptr;      // children
    QToolButton* m_pBrowse = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QCheckBox* m_pWait = nullptr;
};

}  // namespace App
