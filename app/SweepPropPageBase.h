#pragma once
// What the frequency- and fibre-sweep pages of the spectroscopy display share: the sweep item's
// properties through their child frame, the procedure buttons with the "Spectroscopy" procedures
// given to them, one run at a time through the workspaces (kind 20), the run's start and end as
// the workspaces report them, and the modeless procedure-configuration dialog.
//
// Threads: the user-interface thread; the workspaces' listener runs on the notifying thread and
// only queues a copy of what it heard, posted to the page (WM_USER + 0x65).

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/GraphChDispUI.h"
#include "app/LWorkspaces.h"
#include "kzo/model/KzoParam.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/graphframe/TracelPropPage.h"
#include "platform/Guid.h"

class CKyvGraphChart;
class CKyvGraphWnd;
class CMutationEvent;
class CSpecChDispChildFrm;

namespace App {
class CKzoModelDiagram;
class CProcedureButton;
}  // namespace App

class CSweepProcConfigDlg;

class CSweepPropPageBase : public CTracelPropPage,
                           public IGraphWndPage,
                           public IPrivateMessageReceiver,
                           public IChildNotify {
public:
    static constexpr UINT WM_PROCEDURE_STATUS = 0x0400 + 0x65;
    static constexpr const wchar_t* kProcedureKind = L"Spectroscopy";

    // The context of a run: its button and the page's window. The page owns it until the run's
    // end has been handled.
    struct SCallbackRecord {
        App::CProcedureButton* pButton = nullptr;
        QWidget* pWindow = nullptr;
    };
    // What the workspaces said, copied on the notifying thread.
    struct SExecutionNotice {
        int nMessage = 0;
        int nKind = 0;
        void* pObject = nullptr;
        std::wstring strProcType;
    };

    CSweepPropPageBase(UINT templateId, const std::wstring& caption, QWidget* parent);
    ~CSweepPropPageBase() override;
    CSweepPropPageBase(const CSweepPropPageBase&) = delete;
    CSweepPropPageBase& operator=(const CSweepPropPageBase&) = delete;

    // Fills the page once it sits in its frame's sheet.
    virtual void OnInitDialog() = 0;

    // The page's spectroscopy child frame of graph type 2, else null (reads give nothing and
    // writes are skipped then).
    CSpecChDispChildFrm* GetSpecChildFrame() const;
    // The graph window heard first (or handed by the sheet), else the frame's.
    CKyvGraphWnd* GetGraphWnd() const;
    void SetGraphWnd(CKyvGraphWnd* graph) override { m_pGraphWnd = graph; }
    CKyvGraphChart* GetChart(int nIndex) const;

    BOOL GetItemParam(int nId, CKzoParam& param) const;
    std::optional<double> GetItemDouble(int nId) const;
    std::optional<int32_t> GetItemInt(int nId) const;
    // With the page's own item events blocked, so that its writes do not reload its edits.
    BOOL SetItemProperty(int nId, const CGraphChDispUI::SettingValue& value);
    bool IsAcceptingItemEvents() const { return m_bAcceptItemEvents; }

    // Steps 1-5 of a click on a procedure button (its new state already set).
    void OnProcExeButton_ClickEvent(App::CProcedureButton& button);
    // The workspaces' notice on the user-interface thread.
    void OnProcExeNotifyEvent(const SExecutionNotice& notice);
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    App::CProcedureButton* GetRunningButton() const { return m_pRunning; }
    const SCallbackRecord* GetCallbackRecord() const { return m_pRecord.get(); }

    // The procedure models open in the procedure spaces whose kind is "Spectroscopy".
    static std::vector<App::CKzoModelDiagram*> SpectroscopyModels();
    // The model among them with the GUID text, null for none.
    static App::CKzoModelDiagram* FindModel(const std::wstring& strGuid);
    // A model enables the button; null disables it. From the dialog the GUID text (all zeros
    // for none) goes to the property.
    void AssignProcedure(App::CProcedureButton& button, App::CKzoModelDiagram* pModel, bool bFromDialog);

    // "Procedure Config Window", made once and refilled each time.
    void ShowConfigDialog();
    CSweepProcConfigDlg* GetConfigDialog() const { return m_pConfigDlg.get(); }
    // OK of the dialog: each combo's model to its button.
    void OnConfigDialogOk();

    // Data-modified 1 and 45.
    void OnSetGraphWnd(CMutationEvent& event);
    void OnUpdateProcedureEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

protected:
    // One procedure button of the page: its property (the GUID text) and its combo in the dialog.
    struct SButtonRole {
        App::CProcedureButton* pButton = nullptr;
        int nGuidProperty = 0;
        UINT nComboId = 0;
        const wchar_t* pszCaption = L"";
    };
    App::CProcedureButton* AddButton(UINT nId, const wchar_t* pszCaption, int nGuidProperty, UINT nComboId);
    const std::vector<SButtonRole>& GetRoles() const { return m_roles; }
    // The registration with the workspaces, the button colours and the stored procedures.
    void InitProcedures();
    virtual std::unique_ptr<CSweepProcConfigDlg> CreateConfigDialog() = 0;
    // A button's click after its new state: the page writes what the run needs, then calls
    // OnProcExeButton_ClickEvent.
    virtual void OnButtonClicked(App::CProcedureButton& button) = 0;
    // The run of the button started (the running procedure's type given) or ended.
    virtual void OnRunStarted(App::CProcedureButton& /*button*/, const std::wstring& /*strProcType*/) {}
    virtual void OnRunEnded(App::CProcedureButton& /*button*/) {}
    // An item event (46, 47, 49, 50) for this page's settings item: its value is the item, or
    // null for any; false without the frame.
    bool IsOwnItemEvent(const CMutationEvent& event) const;
    // Whether the item events were blocked for the page's own writes.
    void SetAcceptItemEvents(bool bAccept) { m_bAcceptItemEvents = bAccept; }

private:
    class CListener;
    void StopRun();
    void Unregister();

    CKyvGraphWnd* m_pGraphWnd = nullptr;   // the frame's
    std::vector<SButtonRole> m_roles;      // buttons are children
    App::CProcedureButton* m_pRunning = nullptr;
    std::unique_ptr<SCallbackRecord> m_pRecord;
    bool m_bRunSeen = false;               // the workspaces reported the record running
    bool m_bAcceptItemEvents = true;
    std::unique_ptr<CSweepProcConfigDlg> m_pConfigDlg;
    std::shared_ptr<CListener> m_pListener;
    CLWorkspaces::ListenerReference m_listenerReference;
    bool m_bRegistered = false;
};
