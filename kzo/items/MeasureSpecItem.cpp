/*
 * Passes run start and procedure start to the base view first, then notifies the display, without
 * value or data.
 */
#include "kzo/items/MeasureSpecItem.h"

CMeasureSpecItem::~CMeasureSpecItem() = default;

void CMeasureSpecItem::RuntimeInit()
{
    CMeasureRecieveItem::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_RUN_START, 0, nullptr, nullptr);
}

void CMeasureSpecItem::OnProcedureStart()
{
    CMeasureRecieveItem::OnProcedureStart();
    SendDisplayNotify(KZO_NOTIFY_XY_PROCEDURE_START, 0, nullptr, nullptr);
}
