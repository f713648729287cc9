#pragma once
// Small records that hand model objects from one library to another: the procedure that is
// compiled and run, a queued execute request, the controller-version conflict shown at
// connection and a parameter change. Plain values; none owns the items it points to.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/KzoParam.h"

class CKzoItem;
class CKzoPin;

// The description of one procedure, as the application, the communication layer and the
// execution manager pass it around. Copying copies the item pointers, never the items.
struct SProcedureInfo {
    // "Global Procedure" marks the procedure that runs beside every other one.
    static constexpr const wchar_t* GLOBAL_PROCEDURE_TYPE = L"Global Procedure";

    // Exactly the global type, in its letter case.
    bool IsGlobalProcedure() const;

    std::list<CKzoItem*> m_lstItems;   // the procedure's items, not owned
    std::wstring m_strName;
    std::wstring m_strProcType;        // the procedure's type name, for example "Scan"
    int32_t m_nProcNumber = 0;         // part of the controller words the generator names
};

// The arguments of one queued CKzoItem::Execute call.
struct SItemExecuteRequest {
    SItemExecuteRequest() = default;
    SItemExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int32_t nValue, void* pData)
        : m_pItem(pItem), m_pPin(pPin), m_nValue(nValue), m_pData(pData)
    {
    }

    CKzoItem* m_pItem = nullptr;   // not owned
    CKzoPin* m_pPin = nullptr;     // not owned
    int32_t m_nValue = 0;
    void* m_pData = nullptr;       // not owned
};

// Why the connected controller does not suit this program, with its identity as read.
struct SLumoVersionConflictInfo {
    std::wstring m_strMessage;
    SLumoHardwareInfo m_hardwareInfo;
};

// A parameter change with a number the sender chooses.
struct SLumoParamChageInfo {
    int32_t m_nNumber = 0;
    CKzoParam m_param;
};
