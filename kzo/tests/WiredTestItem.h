#pragma once
// Small diagrams built in tests: items whose hooks record what reached them, pins that refuse
// connections, and composite boundaries made by hand from container pins.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

// A pin that refuses every connection with the code it was given.
class CRefusingTestPin : public CKzoPin {
public:
    CRefusingTestPin(int32_t nID, CKzoPinInfo* pInfo, int nCode) : CKzoPin(nID, pInfo), m_nCode(nCode) {}
    int ValidateItem(CKzoItem*, CKzoPin*) override { return m_nCode; }

private:
    int m_nCode;
};

class CWiredTestItem : public CKzoItem {
public:
    struct SPropertyChange {
        std::wstring strName;
        KYVVARIANT value;
        CKzoItem* pItem;
        CKzoPin* pPin;
        CKzoPin* pFromPin;
    };
    struct SExecution {
        CKzoPin* pPin;
        int nValue;
        void* pData;
    };
    using PropertyRule = std::function<void(CWiredTestItem& self, const SPropertyChange& change)>;

    // Pin types: inputs odd, outputs even. A refusal code other than 0 makes every pin refuse.
    CWiredTestItem(int32_t nID, EKzoItemType eType, std::vector<EKzoPinType> inTypes,
                   std::vector<EKzoPinType> outTypes, int nRefusal = 0)
        : CKzoItem(nID, BuildInfo(eType, inTypes, outTypes).get()), m_nRefusal(nRefusal)
    {
        Create(-1, nullptr);
    }

    bool IsHWCompositeItem() override { return m_bHWComposite; }
    bool IsRealHWItem() override { return m_bRealHW; }
    bool IsSpecSettingsItem() override { return m_bSpecSettings; }
    void Execute(CKzoPin* pPin, int nValue, void* pData) override { m_executions.push_back({pPin, nValue, pData}); }
    void NotifyInputsArrived() override { ++m_nInputsArrived; }
    void OnChangeSignal(CKzoPin* pPin) override { m_changedSignals.push_back(pPin); }
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override
    {
        const SPropertyChange change{strName, value, pItem, pPin, pFromPin};
        m_propertyChanges.push_back(change);
        if (m_rule)
            m_rule(*this, change);
    }
    std::unique_ptr<CKzoPin> CreatePin(int32_t nID, CKzoPinInfo* pInfo) override
    {
        if (m_nRefusal != 0)
            return std::make_unique<CRefusingTestPin>(nID, pInfo, m_nRefusal);
        return CKzoItem::CreatePin(nID, pInfo);
    }

    // Shows the child's pin on this item's boundary, as a composite does: a container pin of the
    // child pin's type whose child links are set, and the child pin's entry for it.
    CKzoContPin* Expose(CKzoItem& child, CKzoPin& childPin)
    {
        const bool bInput = childPin.IsInputPin();
        const int32_t nID = bInput ? static_cast<int32_t>(m_vecInPins.size())
                                   : 1000 + static_cast<int32_t>(m_vecOutPins.size());
        auto pContainer = std::make_unique<CKzoContPin>(nID, childPin.GetPinInfo());
        CKzoContPin* pRaw = pContainer.get();
        pRaw->SetOwner(this);
        pRaw->SetChildConnection(&child, &childPin);
        childPin.AddConnectionInfo(this, pRaw);
        child.SetParentCompositeItem(this);
        if (bInput)
            AddInputPin(std::move(pContainer));
        else
            AddOutputPin(std::move(pContainer));
        return pRaw;
    }

    CKzoPin* In(size_t n) const { return GetInputPins().at(n).get(); }
    CKzoPin* Out(size_t n) const { return GetOutputPins().at(n).get(); }

    bool m_bHWComposite = false;
    bool m_bRealHW = false;
    bool m_bSpecSettings = false;
    PropertyRule m_rule;
    int m_nInputsArrived = 0;
    std::vector<CKzoPin*> m_changedSignals;
    std::vector<SExecution> m_executions;
    std::vector<SPropertyChange> m_propertyChanges;

private:
    static CClassRefPtr<CKzoItemInfo> BuildInfo(EKzoItemType eType, const std::vector<EKzoPinType>& inTypes,
                                                const std::vector<EKzoPinType>& outTypes)
    {
        DescriptorBuilder builder(eType);
        for (EKzoPinType eIn : inTypes)
            builder.InPin(eIn);
        for (EKzoPinType eOut : outTypes)
            builder.OutPin(eOut);
        return builder.Build();
    }

    int m_nRefusal;
};

// Item types that decide how the model treats an item.
inline constexpr EKzoItemType kTestPlainItemType = kItemLockin8101;
inline constexpr EKzoItemType kTestSoftCompositeType = kItemActionComposite;
inline constexpr EKzoItemType kTestHWCompositeType = kItemHWComposite;
