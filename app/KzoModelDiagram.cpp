#include "app/KzoModelDiagram.h"

#include "app/KzoItemObject.h"

namespace App {

const CTType CKzoModelDiagram::ms_ClassType(&CTMModelDiagram::GetClassType(), L"CKzoModelDiagram",
                                            &CKzoModelDiagram::CreateObject);

CKzoModelDiagram::CKzoModelDiagram(const std::wstring& strSpaceName)
    : m_nType(strSpaceName == L"ActionSpace" ? kProcedureSpace : kHardwareSpace)
{
}

void CKzoModelDiagram::UpdateUID(int32_t nID)
{
    if (nID >= m_nNextUID)
        m_nNextUID = nID + 1;
}

CKzoItemObject* CKzoModelDiagram::GetItemObject(int32_t nItemID)
{
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (object && object->GetItem() && object->GetItem()->GetId() == nItemID)
            return object;
    }
    return nullptr;
}

}  // namespace App
