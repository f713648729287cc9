#pragma once
// The form of the hardware space, one per main form: its diagram, palette and pages, the
// procedures run after initialising, before shutting down and in the mode, its saving, and the
// refusal to be closed.
//
// Threads: the user-interface thread.

#include <string>

#include <QPointer>
#include <QWidget>

#include "app/KzoModelEditorForm.h"
#include "app/WBInitSDConfUserCtrl.h"
#include "platform/WinTypes.h"

namespace App {

class DashBoardForm;
class ProcSpaceForm;
class WorkBenchPropertyPage;

class WorkBenchForm : public KzoModelEditorForm {
public:
    static constexpr const wchar_t* kCannotClose = L"WorkBench Form can not be closed.";
    static constexpr const wchar_t* kOverwriteQuestion =
        L"This file contains both Hardware Space and Procedure Space. Do you want to overwrite it?";

    explicit WorkBenchForm(QWidget* pParent = nullptr);

    EEditorFormKind FormKind() const override { return EEditorFormKind::Workbench; }
    std::unique_ptr<KzoModelPropertyPage> CreateModelPropertyPage() override;

    // The model's file, or a chosen one (asked for when there is none or bSaveAs). A file that
    // also holds procedures is overwritten only after the question; No chooses another file.
    // The diagram alone is written; false when cancelled or not written.
    bool Save(bool bSaveAs);
    // Whether the experiment file at the path holds a procedure space.
    static bool FileHoldsProcedures(const std::wstring& strPath);

    // The procedures chosen on the workbench page: after initialising, before shutting down, and
    // the mode procedure.
    SProcedureSelection& InitSelection() { return m_init; }
    SProcedureSelection& ShutdownSelection() { return m_shutdown; }
    SProcedureSelection& ModeSelection() { return m_mode; }
    CKzoModelDiagram* GetInitModelDiagram() const { return m_init.pModel.Get(); }
    CKzoModelDiagram* GetShutDownModelDiagram() const { return m_shutdown.pModel.Get(); }
    ProcSpaceForm* GetInitProcForm() const { return m_init.pForm.data(); }
    ProcSpaceForm* GetShutdownProcForm() const { return m_shutdown.pForm.data(); }
    ProcSpaceForm* GetModeProcForm() const { return m_mode.pForm.data(); }

    // The waveform list follows the hardware: disabled while connected, and the chosen file
    // downloaded on connecting.
    void OnConnectHardware();
    void OnDisconnectHardware();
    // A procedure space was added (0), removed (1), renamed (2) or changed its type (3).
    void OnProcedureSpaceChanged(ProcSpaceForm* pForm, int nChange);
    // The controller did not take the address: the field shows the stored one again.
    void OnSetHwIPAddressFailed();
    WorkBenchPropertyPage* GetWorkBenchPage() const;
    // Connects the named-pipe link to the earlier acquisition program as a client; FALSE, and
    // nothing shown, when that program is not there.
    BOOL InitilizeIPCHandler();

    // The dashboard whose element the experiment's layout keeps through this form; not owned.
    void SetDashboard(DashBoardForm* pDashboard);
    void WriteLayoutXml(CUIIHLFile& file) override;
    void ReadLayout(CUIIHLFile& file) override;

    static constexpr const wchar_t* kItemInUse = L"Item used in Hardware space. Please remove that item first";
    // "Remove Item" of a user-defined hardware item: refused with a message while an item of the
    // workbench (inside composites too) is of that kind; otherwise the entry leaves the palette
    // and the "UserDefinedItems" palette. True when removed, with the workbench's palette loaded
    // again; the caller reloads the other forms' palettes.
    bool RemoveUserDefinedItem(CPaletteItem* pEntry);

protected:
    bool OnCloseOutsideTabs() override;
    bool OnCloseInTabs() override;

private:
    // A selection whose form went or whose type no longer fits is cleared.
    void ForgetProcedure(ProcSpaceForm* pForm, int nChange);

    SProcedureSelection m_init;
    SProcedureSelection m_shutdown;
    SProcedureSelection m_mode;
    QPointer<QWidget> m_pDashboard;   // the dashboard form; the main window's
};

}  // namespace App
