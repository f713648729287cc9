#pragma once
// The records of procedure groups: the procedures of a group as the item objects' pages share
// them, a form's rows, a page's group buttons, the initiator record of a group run and the
// callback a group in callback mode hands its clicks to.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "kzo/model/KzoProcGroupItemInfo.h"

class QAbstractButton;

namespace App {

class CKzoModelDiagram;
class SAWItemProcGroupForm;

// One procedure of a group.
struct SAWItemProc {
    CKzoModelDiagram* pModelDiagram = nullptr;   // not owned
    std::wstring sszGuid;                        // the diagram's GUID as text
    std::wstring sszName;
};

// Where a form was when it was last closed.
struct SWnd {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A group's procedures, in order, shared by every form and page of the item object; and the
// rectangle of its form.
struct SAWItemProcGroup {
    std::shared_ptr<std::vector<SAWItemProc>> pmlistSAWItemProc = std::make_shared<std::vector<SAWItemProc>>();
    std::optional<SWnd> pmWnd;
};

// One row of a form: the buttons are the form's children.
struct SAWItemProcBtn {
    SAWItemProc pmProc;
    QAbstractButton* pmExeBtn = nullptr;
    QAbstractButton* pmOpenBtn = nullptr;
};

// One group button of a page and its form while open.
struct SProcBtn {
    QAbstractButton* pmButton = nullptr;
    int nProcTypeIndex = 0;
    std::shared_ptr<SAWItemProcGroup> pmSAWItemProcGroup;
    const CKzoProcGroupItemInfo::SProcGroup* psProcGroup = nullptr;   // the palette's, not owned
    QPointer<SAWItemProcGroupForm> pmProcGroupForm;
};

// Who started a group run: the running toggle button and the form's window, for identity only
// (never dereferenced: the workspaces hand it back as a plain pointer).
struct SProcExeInitiarorParam {
    const void* hButton = nullptr;
    const void* hWnd = nullptr;
};

// The state a group's callback is called with.
enum EExeType { kExeStart = 0, kExeEnded = 1, kExeStopRequested = 2 };

// A group in callback mode hands its clicks to the page: (form, toggle button, selected-only
// flag, state, handled flag). Called on the form's user-interface thread.
using ExeButtonClickedCallback =
    std::function<void(SAWItemProcGroupForm* pForm, QAbstractButton* pButton, bool bSelectedOnly, EExeType eType,
                       bool& bHandled)>;

}  // namespace App
