#pragma once
// The form that edits a diagram, keeping what the diagram and the palette ask of it.

#include <vector>

#include <QRect>

#include "app/ModelEditorForm.h"

namespace App {

class RecordingEditorForm : public IModelEditorForm {
public:
    int GetDetached() const override { return 0; }
    QRect GetBounds() const override { return {}; }
    void SetPlacement(const QRect&) override {}
    QWidget* GetWidget() const override { return nullptr; }
    void OnShowCompositeDiagram(CKzoCompositeItemObject* pComposite) override { opened.push_back(pComposite); }
    void OnAddLumoCompositeItem(CPaletteItem* pEntry) override { lumo.push_back(pEntry); }
    void OnAddMSConfCompositeItem(CPaletteItem* pEntry) override { scanHeads.push_back(pEntry); }

    std::vector<CKzoCompositeItemObject*> opened;
    std::vector<CPaletteItem*> lumo;
    std::vector<CPaletteItem*> scanHeads;
};

}  // namespace App
