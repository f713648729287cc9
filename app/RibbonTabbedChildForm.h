#pragma once
// The base of the forms that live in the main form's tabbed document area and may leave it as
// windows of their own (the workbench, the procedure spaces, the composite editors, the
// dashboard): it knows whether it is attached, and tells its subclasses when it was attached,
// detached, is about to hide and was shown. The editors' bases build on it.
//
// Threads: the user-interface thread.

#include <QWidget>

#include "zam/TWin.h"

namespace App {

class RibbonTabbedChildForm : public QWidget, public CTWin {
public:
    explicit RibbonTabbedChildForm(const QString& caption, QWidget* parent = nullptr);
    RibbonTabbedChildForm(const RibbonTabbedChildForm&) = delete;
    RibbonTabbedChildForm& operator=(const RibbonTabbedChildForm&) = delete;

    bool IsAttached() const { return m_bAttached; }
    // Any form may join the tabbed area.
    virtual bool CanBeAdded() const { return true; }

    // Called by the main form as the form moves between the tabbed area and a window of its own.
    void SetAttached(bool bAttached);

protected:
    virtual void OnAttached() {}
    virtual void OnDetached() {}
    virtual void OnBeforeHide() {}
    virtual void OnAfterShow() {}
    void hideEvent(QHideEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    bool m_bAttached = true;
};

// The editor forms' base: a tabbed child with its explorer, palette and property controls, which
// the main form's panels show; null until the editor makes them.
class KyvEditorChildForm : public RibbonTabbedChildForm {
public:
    using RibbonTabbedChildForm::RibbonTabbedChildForm;
    virtual QWidget* GetExplorerControl() const { return nullptr; }
    virtual QWidget* GetPaletteControl() const { return nullptr; }
    virtual QWidget* GetPropertyControl() const { return nullptr; }
};

}  // namespace App
