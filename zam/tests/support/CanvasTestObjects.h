#pragma once
// Test seams for canvases and selection: a parent node that records the canvas's notifications,
// a selection tool that records its hooks, objects with tips, menu items and a refusable move,
// and an object tool that logs the input it gets.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zam/TDCanvas.h"
#include "zam/TDObjectTool.h"
#include "zam/TDRectObject.h"
#include "zam/TDSelectionTool.h"
#include "zam/TEventNode.h"

// Stands where the diagram window would be: records each notification with its scroll record.
class CRecordingParent : public CTEventNode {
public:
    struct SRecord {
        unsigned nCode = 0;
        std::optional<SScrollNotify> scroll;   // for codes 2 and 3
    };

    std::vector<SRecord> m_records;

protected:
    unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data) override;
};

// Records (object, kind) for both selection hooks; its multi-selection can be made to fail.
class CRecordingSelectionTool : public CTDSelectionTool {
public:
    struct SHook {
        const CTDObject* pObject = nullptr;
        int nKind = 0;
        bool bRightClick = false;
        friend bool operator==(const SHook&, const SHook&) = default;
    };

    void OnSelectObject(CTDObject* obj, int kind) const override;
    void OnRightClickSelectObject(CTDObject* obj, int kind) const override;
    CTDMultiSelObject* CreateMultiSelObject() override;
    CTDObject* CreateNewObject() override { return m_pNewObject; }

    std::vector<int> Kinds() const;

    mutable std::vector<SHook> m_hooks;
    bool m_bFailMultiSel = false;
    CTDObject* m_pNewObject = nullptr;   // what new-object mode places
};

// Logs what its object tool receives as "<name>: <what> x,y".
class CLoggingObjectTool : public CTDObjectTool {
public:
    CLoggingObjectTool(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    using CTDObjectTool::OnLButtonDown;
    using CTDObjectTool::OnLButtonUp;
    using CTDObjectTool::OnMouseMove;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;

private:
    void Log(const char* what, const CTPointF& point);

    std::string m_name;
    std::vector<std::string>& m_log;
};

// A rectangle with a tip text, context-menu items, a move that may be refused and, when given a
// log, a logging tool of its own; it logs the input and commands that reach the object itself.
class CCanvasTestObject : public CTDRectObject {
public:
    explicit CCanvasTestObject(std::string name, std::vector<std::string>* log = nullptr)
        : m_name(std::move(name)), m_pLog(log)
    {
    }
    ~CCanvasTestObject() override
    {
        if (m_pDestroyed)
            *m_pDestroyed = true;
    }

    int GetToolTipText(std::wstring& text) override;
    void AddContextMenu(CMenu* menu) override;
    int OnContextMenu(unsigned commandId) override;
    int ValidateMove(float& dx, float& dy) override;
    CTDObjectTool* CreateObjectTool() const override;
    using CTDRectObject::OnLButtonDown;
    using CTDRectObject::OnMouseMove;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;

    std::wstring m_tip;                 // empty: no tip
    std::vector<std::pair<UINT, std::wstring>> m_menuItems;
    bool m_bRefuseMove = false;
    bool m_bWithTool = false;           // CreateObjectTool gives a logging tool
    std::vector<unsigned> m_commands;   // OnContextMenu ids
    bool* m_pDestroyed = nullptr;

private:
    void Log(const std::string& what) const
    {
        if (m_pLog)
            m_pLog->push_back(m_name + ": " + what);
    }

    std::string m_name;
    std::vector<std::string>* m_pLog;
};
