#pragma once
// "Set Y Min Max": the two ends of one pane's Y range of an oscilloscope graph window, in the
// pane's unit; each edit applies at once and keeps the other end. Modal, centred on its parent.
//
// Threads: the user-interface thread.

#include "app/OscilloscopeGraph.h"
#include "orvane/controls/DialogBody.h"

class QPushButton;

namespace App {

class CompositeEditControl;

class SetYRangeForm : public CDialogBody, public IYRangeDialog {
public:
    explicit SetYRangeForm(QWidget* pParent = nullptr);

    void SetOscilloscopeGraph(COscilloscopeGraph* pGraph) { m_pGraph = pGraph; }
    // The pane's unit for both editors and its range.
    void SetPane(int nPane) override;
    int DoModal() override { return CDialogBody::DoModal(); }

    CompositeEditControl* GetMinEdit() const { return m_pMin; }
    CompositeEditControl* GetMaxEdit() const { return m_pMax; }
    QPushButton* GetCloseButton() const { return m_pClose; }

    // What the graph windows open as their Y-range dialog.
    static void Register();

private:
    void Load();
    void OnEdited(bool bMinimum, double dValue);

    COscilloscopeGraph* m_pGraph = nullptr;   // not owned; the graph owns the dialog
    int m_nPane = 0;
    CompositeEditControl* m_pMin = nullptr;   // children, owned by the dialog
    CompositeEditControl* m_pMax = nullptr;
    QPushButton* m_pClose = nullptr;
    bool m_bLoading = false;
};

}  // namespace App
