#pragma once
// The dialog "Pin Configuration" of a composite palette entry: its pin configuration page, and
// on closing the workbench shown afresh.
//
// Threads: the user-interface thread.

#include <QDialog>

#include "orvane/controls/DialogBody.h"

class CKzoItemInfo;

namespace App {

class KzoCompositeItemPinConfigPage;

class KzoCompositeItemPinConfigForm : public CDialogBodyT<QDialog> {
public:
    explicit KzoCompositeItemPinConfigForm(QWidget* pParent = nullptr);
    ~KzoCompositeItemPinConfigForm() override;

    void SetItemInfo(CKzoItemInfo* pInfo);
    KzoCompositeItemPinConfigPage* Page() const { return m_pPage; }

    void OnCancel() override;

private:
    KzoCompositeItemPinConfigPage* m_pPage = nullptr;   // the dialog's child
};

}  // namespace App
