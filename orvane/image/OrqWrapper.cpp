#include "orvane/image/OrqWrapper.h"

#include <QWidget>

#include "orvane/foundation/OrvaneDlg.h"

std::unique_ptr<COrqWrapper> COrqWrapper::ms_pInstance;

COrqWrapper* COrqWrapper::GetInstance()
{
    if (!ms_pInstance)
        ms_pInstance.reset(new COrqWrapper());
    return ms_pInstance.get();
}

void COrqWrapper::InvalidateImageWnd()
{
    for (const QPointer<QWidget>& window : COrvaneDlg::GetInstance()->GetOrq2DImageWindowList()) {
        if (!window.isNull())
            window->update();
    }
}
