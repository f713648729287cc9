#include "kzo/model/KzoValidationInfoFile.h"

#include "kzo/model/KzoPinValidationInfo.h"
#include "ovik/TXmlReader.h"

#include <list>

namespace {

bool IsElement(const CTXmlReader& reader, const wchar_t* name)
{
    if (reader.GetDomNodeType() != CTXmlReader::kElement)
        return false;
    std::wstring nodeName;
    reader.GetNodeName(nodeName);
    return nodeName == name;
}

// Calls f for every child of the current node; the cursor ends on the node again.
template <typename F>
void ForEachChild(CTXmlReader& reader, F f)
{
    if (!reader.SetFirstChild())
        return;
    do {
        f();
    } while (reader.Next());
}

// The pin types of the "Pin" children of one "ConnectablePin", in file order.
void ReadConnectablePins(CTXmlReader& reader, std::list<EKzoPinType>& connectable)
{
    ForEachChild(reader, [&] {
        if (IsElement(reader, L"Pin") && reader.IsAttributePresent(L"Type"))
            connectable.push_back(reader.GetINTAttribute(L"Type", 0));
    });
}

void ReadPinRule(CTXmlReader& reader)
{
    if (!reader.IsAttributePresent(L"Type"))
        return;
    const EKzoPinType type = reader.GetINTAttribute(L"Type", 0);
    std::list<EKzoPinType> connectable;
    ForEachChild(reader, [&] {
        if (IsElement(reader, L"ConnectablePin"))
            ReadConnectablePins(reader, connectable);
    });
    CKzoPinValidationInfoManager::Instance()->AddPinValidationInfo(type, connectable);
}

}  // namespace

bool CKzoValidationInfoFile::ReadValidationInfoFile(const std::wstring& strPath)
{
    CTXmlReader reader;
    if (!reader.Open(strPath.c_str()))
        return false;
    // The root is the first element after the declaration.
    if (!reader.SetFirstChild())
        return true;
    while (reader.GetDomNodeType() != CTXmlReader::kElement) {
        if (!reader.Next())
            return true;
    }
    if (!IsElement(reader, L"ValidationRule"))
        return true;
    ForEachChild(reader, [&] {
        if (!IsElement(reader, L"Item"))
            return;
        ForEachChild(reader, [&] {
            if (IsElement(reader, L"Pin"))
                ReadPinRule(reader);
        });
    });
    return true;
}
