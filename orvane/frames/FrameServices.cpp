/*
 * Looks up a window's main frame and cross-casts it to IFrameServices.
 */
#include "orvane/frames/FrameServices.h"

#include "orvane/foundation/OrvaneGlobal.h"
#include "zam/TWin.h"

IFrameServices* GetFrameServices(const QWidget* window)
{
    return dynamic_cast<IFrameServices*>(GetMDIParentFrame(window));
}
