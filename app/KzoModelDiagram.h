#pragma once
// The model diagram in memory: the blocks of the model items and their connectors, the
// diagram's own id counter and what it is called, and the model's rules applied to every block
// notification.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <string>

#include "platform/Guid.h"
#include "zam/TMModelDiagram.h"

namespace App {

class CKzoItemObject;

class CKzoModelDiagram : public CTMModelDiagram {
public:
    // Diagram types.
    static constexpr int32_t kHardwareSpace = 1;
    static constexpr int32_t kProcedureSpace = 2;

    // A hardware space unless the name is "ActionSpace".
    explicit CKzoModelDiagram(const std::wstring& strSpaceName = {});
    ~CKzoModelDiagram() override = default;

    // The next diagram id; the counter moves on.
    int32_t GetNextUID() { return m_nNextUID++; }
    // A read id keeps the counter past it.
    void UpdateUID(int32_t nID);
    int32_t PeekNextUID() const { return m_nNextUID; }

    // The item object of the model item id among the blocks, or null.
    CKzoItemObject* GetItemObject(int32_t nItemID);

    int32_t GetDiagramType() const { return m_nType; }
    const std::wstring& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::wstring& strTitle) { m_strTitle = strTitle; }
    const std::wstring& GetCategory() const { return m_strCategory; }
    const std::wstring& GetPaletteName() const { return m_strPalette; }
    const GUID& GetGUID() const { return m_guid; }
    void SetGUID(const GUID& guid) { m_guid = guid; }

    ZAM_CLASS_TYPE(CKzoModelDiagram);

private:
    int32_t m_nType = kHardwareSpace;
    std::wstring m_strTitle = L"Untitled";
    std::wstring m_strCategory = L"General";
    std::wstring m_strPalette = L"defaultpalette";
    GUID m_guid = platform::NewGuid();
    int32_t m_nNextUID = 1;
};

}  // namespace App
