/*
 * Passes run start and procedure start on to the view's window, each time after the base class has
 * handled the event.
 */
#include "kzo/items/MeasureImageLineItem.h"

CMeasureImageLineItem::~CMeasureImageLineItem() = default;

void CMeasureImageLineItem::RuntimeInit()
{
    CMeasureImageItem::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_RUN_START, 0, nullptr, nullptr);
}

void CMeasureImageLineItem::OnProcedureStart()
{
    CMeasureImageItem::OnProcedureStart();
    SendDisplayNotify(KZO_NOTIFY_XY_PROCEDURE_START, 0, nullptr, nullptr);
}
