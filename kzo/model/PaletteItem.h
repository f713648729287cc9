#pragma once
// The palette tree: groups whose leaves are entries, each holding the descriptor of one item
// kind, and the shared parameter lists that descriptors of a group's tree use.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoTypes.h"
#include "ovik/ClassType.h"

class CItemProfileFile;
class CKzoItemInfo;

// A shared parameter list ("DefParameters"): its id and its parameter descriptors in file order.
struct SDefParameterList {
    int32_t nID = 0;
    std::vector<CClassRefPtr<CKzoParamInfo>> lstParams;
};

class CPaletteItemBase : public CTClassType {
public:
    CPaletteItemBase() = default;
    ~CPaletteItemBase() override = default;
    // Groups own their children: a copy would free them twice.
    CPaletteItemBase(const CPaletteItemBase&) = delete;
    CPaletteItemBase& operator=(const CPaletteItemBase&) = delete;

    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
    int IsTypeOf(const wchar_t* type) const override { return type == CLASS_TYPE ? 1 : CTClassType::IsTypeOf(type); }

    virtual void Write(CItemProfileFile& file);
    virtual int Read(CItemProfileFile& file);

    const std::wstring& GetName() const { return m_strName; }
    void SetName(const std::wstring& strName) { m_strName = strName; }
    CPaletteItemBase* GetParent() const { return m_pParent; }
    void SetParent(CPaletteItemBase* pParent) { m_pParent = pParent; }

protected:
    static const wchar_t* const CLASS_TYPE;

    std::wstring m_strName;
    CPaletteItemBase* m_pParent = nullptr;   // not owned
};

class CPaletteItem : public CPaletteItemBase {
public:
    CPaletteItem() = default;
    // Holds one reference to the descriptor.
    explicit CPaletteItem(CKzoItemInfo* pInfo);
    ~CPaletteItem() override;

    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
    int IsTypeOf(const wchar_t* type) const override { return type == CLASS_TYPE ? 1 : CPaletteItemBase::IsTypeOf(type); }

    void Write(CItemProfileFile& file) override;
    // 0 without a descriptor; otherwise the descriptor's reading result.
    int Read(CItemProfileFile& file) override;

    CKzoItemInfo* GetItemInfo() const { return m_pItemInfo.get(); }
    void SetItemInfo(CKzoItemInfo* pInfo);
    const std::wstring& GetGroupType() const { return m_strGroupType; }
    void SetGroupType(const std::wstring& strType) { m_strGroupType = strType; }

    // The shared list of that name in the entry's top-level group, or null; its id, or -1.
    const std::vector<CClassRefPtr<CKzoParamInfo>>* GetDefParameterList(const std::wstring& strName) const;
    int32_t GetDefParameterID(const std::wstring& strName) const;
    // The topmost group above the entry; null without parent.
    CPaletteItemBase* GetRootParent() const;

protected:
    static const wchar_t* const CLASS_TYPE;

private:
    CClassRefPtr<CKzoItemInfo> m_pItemInfo;
    std::wstring m_strGroupType;
};

class CPaletteItemGroup : public CPaletteItemBase {
public:
    CPaletteItemGroup() = default;
    ~CPaletteItemGroup() override;

    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
    int IsTypeOf(const wchar_t* type) const override { return type == CLASS_TYPE ? 1 : CPaletteItemBase::IsTypeOf(type); }

    void Write(CItemProfileFile& file) override;
    int Read(CItemProfileFile& file) override;
    int ReadPaletteItemGroup(CItemProfileFile& file);
    int ReadPaletteItem(CItemProfileFile& file);
    int ReadDefParameters(CItemProfileFile& file);
    void WriteDefParameters(CItemProfileFile& file);

    // Takes ownership.
    void AddItem(CPaletteItemBase* pItem);
    void AddItem(std::unique_ptr<CPaletteItemBase> pItem) { AddItem(pItem.release()); }
    // The first occurrence leaves the group; the caller owns it again.
    void RemoveItem(CPaletteItemBase* pItem);
    void RemoveAll();
    const std::vector<std::unique_ptr<CPaletteItemBase>>& GetChildren() const { return m_lstChildren; }

    // Direct children only; GetItem of a composite type is always null.
    CPaletteItem* GetItem(const CKzoItemInfo* pInfo) const;
    CPaletteItem* GetItem(EKzoItemType eType) const;
    // The first hit of GetItem among the child groups.
    CPaletteItem* GetPaletteItem(const CKzoItemInfo* pInfo) const;
    CPaletteItem* GetPaletteItem(EKzoItemType eType) const;
    bool GetPaletteItemList(std::list<CPaletteItem*>& items, const CKzoItemInfo* pInfo) const;
    bool IsItemPresent(const std::wstring& strDisplayName) const;
    CPaletteItemGroup* GetChildGroup(const std::wstring& strGroupType) const;

    const std::vector<CClassRefPtr<CKzoParamInfo>>* GetDefParameterList(const std::wstring& strName) const;
    int32_t GetDefParameterID(const std::wstring& strName) const;
    void RemoveAllDefParametersMap();
    static void RemoveAllDefParametersList(std::vector<CClassRefPtr<CKzoParamInfo>>& list);

    const std::wstring& GetElementName() const { return m_strElementName; }
    void SetElementName(const std::wstring& strName) { m_strElementName = strName; }
    const std::wstring& GetGroupType() const { return m_strGroupType; }
    void SetGroupType(const std::wstring& strType) { m_strGroupType = strType; }
    int32_t GetVisible() const { return m_bVisible; }
    void SetVisible(int32_t bVisible) { m_bVisible = bVisible; }

protected:
    static const wchar_t* const CLASS_TYPE;

    void WriteStartTag(CItemProfileFile& file, bool bWithVersion);

    std::wstring m_strElementName;
    std::wstring m_strGroupType;
    // A vector: a palette of thousands of kinds would otherwise pay a list node for each.
    std::vector<std::unique_ptr<CPaletteItemBase>> m_lstChildren;
    int32_t m_bVisible = 1;
    std::map<std::wstring, SDefParameterList> m_mapDefParameters;
};

// Groups of composite kinds ("Lumo Composite", "IHL Composite", "Scan Heads"). An "IHL
// Composite" group is written empty: its entries come from the composite files.
class CCompositePaletteItemGroup : public CPaletteItemGroup {
public:
    CCompositePaletteItemGroup() = default;

    void Write(CItemProfileFile& file) override;
    int Read(CItemProfileFile& file) override;
};
