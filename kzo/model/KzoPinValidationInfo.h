#pragma once
// Which hardware pins may be connected: per pin type, the pin types its pins may be connected
// to, as the validation rule file gives them.

#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "kzo/model/KzoTypes.h"

// The rule of one pin type.
class CKzoPinValidationInfo {
public:
    explicit CKzoPinValidationInfo(std::list<EKzoPinType> connectable) : m_lstConnectablePins(std::move(connectable)) {}
    virtual ~CKzoPinValidationInfo() = default;

    const std::list<EKzoPinType>& GetConnectablePins() const { return m_lstConnectablePins; }
    bool IsConnectable(EKzoPinType type) const;

private:
    std::list<EKzoPinType> m_lstConnectablePins;   // in file order
};

// The rules of every pin type, filled once at start-up.
class CKzoPinValidationInfoManager {
public:
    static CKzoPinValidationInfoManager* Instance();
    static void Destroy();

    CKzoPinValidationInfoManager(const CKzoPinValidationInfoManager&) = delete;
    CKzoPinValidationInfoManager& operator=(const CKzoPinValidationInfoManager&) = delete;

    // Stores the rule unless the pin type has one already (then false: the first rule stays).
    bool AddPinValidationInfo(EKzoPinType type, const std::list<EKzoPinType>& connectable);
    // The rule, or null; valid until RemoveAllItems or Destroy.
    CKzoPinValidationInfo* GetPinValidationInfo(EKzoPinType type) const;
    void RemoveAllItems();

private:
    CKzoPinValidationInfoManager() = default;
    virtual ~CKzoPinValidationInfoManager() = default;
    friend struct std::default_delete<CKzoPinValidationInfoManager>;

    mutable std::mutex m_mutex;
    std::map<EKzoPinType, std::unique_ptr<CKzoPinValidationInfo>> m_mapInfo;
};
