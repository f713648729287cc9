#pragma once
// The pin configuration of an item or a composite entry: which input and output pins it shows,
// each side a checked list with "Set" and a select-all button that turns into "Clear All" once
// every entry is checked.
//
// Threads: the user-interface thread.

#include <vector>

#include <QWidget>

#include "zam/TBase.h"
#include "zam/TWin.h"

class CKzoPin;
class QListWidget;
class QPushButton;

namespace App {

class CKzoItemObject;

class KzoPinConfigurationBasePage : public QWidget, public CTWin {
public:
    explicit KzoPinConfigurationBasePage(QWidget* pParent = nullptr);

    // Holds the object and fills the lists from its pins.
    void SetItemObject(CKzoItemObject* pObject);
    CKzoItemObject* GetItemObject() const { return m_pObject.Get(); }
    virtual void LoadData();

    // One side's list and buttons.
    struct SSide {
        QListWidget* pList = nullptr;
        QPushButton* pSet = nullptr;
        QPushButton* pSelectAll = nullptr;
        bool bSelectAllNext = true;        // the next press checks every entry
        std::vector<CKzoPin*> pins;        // the entries' pins, in order
    };
    SSide& Inputs() { return m_inputs; }
    SSide& Outputs() { return m_outputs; }

    // The select-all button of the side: checks or clears every enabled entry; nothing without
    // entries.
    void OnSelectAll(SSide& side);
    // "Set" of the side: the pins follow the checks.
    virtual void OnPinConfigurationChange(SSide& side) = 0;

protected:
    // The side's entries anew from the pins.
    virtual void PopulatePin(SSide& side, bool bInput) = 0;
    // After filling: an all-checked list offers "Clear All".
    static void UpdateSelectAllButton(SSide& side);

private:
    QWidget* MakeSide(SSide& side, const QString& title);

    CTRefPtr<CKzoItemObject> m_pObject;
    SSide m_inputs;
    SSide m_outputs;
};

}  // namespace App
