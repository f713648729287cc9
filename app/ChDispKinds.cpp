#include "app/ChDispKinds.h"

#include "app/ChDispDataItem.h"
#include "app/ChannelDisplay.h"
#include "app/ImageChDispUI.h"
#include "app/OscChDispUI.h"

void RegisterChannelDisplayKinds()
{
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_IMAGE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CImageChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_OSCILLOSCOPE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new COscChDispUI());
    });
}
