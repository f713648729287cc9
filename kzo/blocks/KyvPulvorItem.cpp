/*
 * Ties the switch board to the model's run time: after the base class has run, the layer, if there
 * is one, opens or closes the board.
 */
#include "kzo/blocks/KyvPulvorItem.h"

#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoInterface.h"

CKyvPulvorItem::~CKyvPulvorItem() = default;

void CKyvPulvorItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->InitializePulvor();
}

void CKyvPulvorItem::RuntimeFinalize()
{
    CHWPrimitive::RuntimeFinalize();
    if (IHixInterface* pHix = KzoInterface::GetHixInterface())
        pHix->CloseKyvPulvor();
}
