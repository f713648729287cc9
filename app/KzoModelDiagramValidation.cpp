#include "app/KzoModelDiagram.h"

#include "kzo/model/KzoValidation.h"

namespace App {

bool CKzoModelDiagram::ValidateCurrentModel()
{
    CKzoValidation* pValidation = CKzoValidation::Instance();
    if (m_nType == kHardwareSpace)
        return pValidation->ValidateHardwareItems(m_childItems, {});
    return pValidation->ValidateProcedure(m_childItems, {});
}

}  // namespace App
