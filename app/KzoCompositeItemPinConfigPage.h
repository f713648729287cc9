#pragma once
// The pin configuration of a composite palette entry: the boundary pins of a composite of the
// entry's kind (made for the page alone, uncounted) whose inner pins show, each checked while
// the composite shows it. "Set" marks the entry's pin descriptors, and the main form brings every
// placed instance in step.
//
// Threads: the user-interface thread.

#include "app/KzoPinConfigurationBasePage.h"
#include "kzo/model/ClassRef.h"

class CKzoItemInfo;

namespace App {

class KzoCompositeItemPinConfigPage : public KzoPinConfigurationBasePage {
public:
    explicit KzoCompositeItemPinConfigPage(QWidget* pParent = nullptr);
    ~KzoCompositeItemPinConfigPage() override;

    // The composite entry's descriptor; the lists are filled from it.
    void SetItemInfo(CKzoItemInfo* pInfo);
    CKzoItemInfo* GetItemInfo() const { return m_pInfo.get(); }
    // A composite of the descriptor's kind, then the lists from its boundary pins.
    void LoadData() override;
    // Each entry's pin and its descriptor follow the check; the main form is told.
    void OnPinConfigurationChange(SSide& side) override;

protected:
    void PopulatePin(SSide& side, bool bInput) override;

private:
    // The page's composite let go, its inner diagram emptied.
    void ReleaseObject();

    CClassRefPtr<CKzoItemInfo> m_pInfo;
    bool m_bBuilding = false;   // the page's composite is being set
};

}  // namespace App
