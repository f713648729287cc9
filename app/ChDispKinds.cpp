/*
 * Hands CChDispDataItem one factory for each channel type listed, and each factory returns a new
 * display object in a counted reference. The factories ignore the data item they are given:
 * showing the display and pairing it with the item is left to CChDispUI::Create.
 */
#include "app/ChDispKinds.h"

#include "app/ChDispDataItem.h"
#include "app/ChannelDisplay.h"
#include "app/ImageChDispUI.h"
#include "app/ImageLineChDispUI.h"
#include "app/MemscopeChDispUI.h"
#include "app/MonitorChDispUI.h"
#include "app/OscChDispUI.h"
#include "app/SpecAnalyzerChDispUI.h"
#include "app/SpecChDispUI.h"

// The display objects start with a reference count of zero, so the CTRefPtr made around each new
// object holds its first reference and frees the object if nobody takes another.
void RegisterChannelDisplayKinds()
{
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_IMAGE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CImageChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_IMAGE_LINE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CImageLineChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_SPECTRUM, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CSpecChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_OSCILLOSCOPE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new COscChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_SPECTRUM_ANALYZER, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CSpecAnalyzerChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_MONITOR, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CMonitorChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_MEMSCOPE, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CMemscopeChDispUI());
    });
    CChDispDataItem::SetDisplayUICreator(CHANNEL_TYPE_MEMSCOPE_FFT, [](CChDispDataItem&) {
        return CTRefPtr<CChDispUI>(new CMemscopeFFTChDispUI());
    });
}
