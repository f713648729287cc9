#pragma once
// Descriptors that also carry procedure groups: the alignment window kind, the scan-area window
// kind and procedure kinds.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/KzoItemInfo.h"

class CKzoProcGroupItemInfo : public CKzoItemInfo {
public:
    struct SProcTypeGroup {
        std::wstring strName;
        std::list<std::wstring> lstProcTypes;
    };
    struct SProcGroup {
        std::wstring strName;
        std::list<SProcTypeGroup> lstProcTypeGroups;
        int32_t nType = 0;   // 0 or 1
    };

    CKzoProcGroupItemInfo() = default;
    ~CKzoProcGroupItemInfo() override = default;

    using CKzoItemInfo::Read;
    // "ProcGroups" first, then the element as every descriptor reads it.
    int Read(CItemProfileFile& file) override;
    int WriteSubItems(CItemProfileFile& file) override;

    const std::vector<std::unique_ptr<SProcGroup>>& GetProcedureGroups() const { return m_lstProcGroups; }
    void AddProcedureGroup(std::unique_ptr<SProcGroup> pGroup) { m_lstProcGroups.push_back(std::move(pGroup)); }
    void RemoveAllProcedureGroups() { m_lstProcGroups.clear(); }

private:
    std::vector<std::unique_ptr<SProcGroup>> m_lstProcGroups;
};

// The scan-area window kind.
class CKzoSAWItemInfo : public CKzoProcGroupItemInfo {
public:
    CKzoSAWItemInfo() = default;
};

// Procedure kinds; read and written as procedure-group descriptors.
class CKzoProcedureItemInfo : public CKzoItemInfo {
public:
    CKzoProcedureItemInfo() = default;
    ~CKzoProcedureItemInfo() override = default;

    using CKzoItemInfo::Read;
    int Read(CItemProfileFile& file) override;
    int WriteSubItems(CItemProfileFile& file) override;

    std::vector<std::unique_ptr<CKzoProcGroupItemInfo::SProcGroup>> m_lstProcGroups;
};
