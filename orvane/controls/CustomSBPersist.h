#pragma once
// A status bar's arrangement inside a window's preference record ("CustomSB"): one "Pane" per
// pane, in the order the panes were created, each with its "PaneMode" children. Reading goes over
// the records the pane table made: panes are found by "ID", modes by "Name"; a stored pane whose
// id the bar lacks stays in the record and never reaches the bar.

#include <map>
#include <span>
#include <string>

#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/XmlDataNode.h"

class CCustomSBPersist : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CustomSB";

    // One mode of a pane ("PaneMode", an empty element).
    class CPaneModePersist : public CKyvDataNode {
    public:
        static constexpr const wchar_t* kElement = L"PaneMode";

        const wchar_t* GetNodeName() const override { return kElement; }
        void ReadAttributes(CTXmlReader& reader) override;
        void WriteAttributes(CTXmlWriter& writer) override;
        void WriteXml(CTXmlWriter& writer) override;

        CCustomStatusBar::SPaneModeItem m_sItem;
    };

    // One pane ("Pane") and its modes, kept by name.
    class CPanePersist : public CKyvDataNode {
    public:
        static constexpr const wchar_t* kElement = L"Pane";

        const wchar_t* GetNodeName() const override { return kElement; }

        // The mode record of that name; a missing one is created and appended when create is set,
        // else null.
        CPaneModePersist* GetPaneModePersist(const std::wstring& name, BOOL create);
        // Takes a pane: every mode of it (the record of its name created when missing), then
        // name, id, style, width, visibility and the four colours; not the selectable flag and
        // not the current mode.
        CPanePersist& operator=(const CCustomStatusBar::SPaneItem& pane);
        // Gives a mode record all of a bar's mode, finding it by its new name from then on.
        void TakeMode(CPaneModePersist& record, const CCustomStatusBar::SPaneModeItem& mode);

        using CKyvDataNode::CreateNode;
        CXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader& reader) override;
        int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
        // Every attribute but "Name", which stays the table's.
        void ReadAttributes(CTXmlReader& reader) override;
        void WriteAttributes(CTXmlWriter& writer) override;
        void WriteXml(CTXmlWriter& writer) override;

        CCustomStatusBar::SPaneItem m_sItem;   // its modes are not used: the mode records hold them

    private:
        std::map<std::wstring, CPaneModePersist*> m_modes;   // the children, by name
    };

    const wchar_t* GetNodeName() const override { return kElement; }

    // The pane record of that command id; a missing one is created (its id set, appended to the
    // children, referenced once) when create is set, else null. Null also when memory runs out.
    CPanePersist* GetPanePersist(UINT id, BOOL create);
    // What a window kind's preference record starts from: a record per pane of its table, then
    // the message pane's.
    void SetDefaultPanes(std::span<const CCustomStatusBar::SPaneItem> table);

    // Applies the records to the bar's panes of their ids (names, visibility, colours, styles,
    // widths above 0, modes and the current mode); records of ids the bar lacks are left out.
    void SetToControl(CCustomStatusBar& bar);
    // Collects every pane of the bar into its record, made when missing.
    void GetFromControl(const CCustomStatusBar& bar);

    using CKyvDataNode::CreateNode;
    CXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader& reader) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

private:
    std::map<UINT, CPanePersist*> m_panes;   // the children, by command id
};

// Whether an element name is that of a status-bar record; preference records compare element
// names without regard to case.
bool IsCustomSBElement(const std::wstring& name);
