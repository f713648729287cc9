// The scan page's drift correction: the failed-selection warning and the reset of the drift values.

#include <QTimer>

#include "app/ScanAreaPage.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/foundation/UserDialogs.h"

namespace App {

namespace {

constexpr wchar_t kDriftSelectionFailed[] =
    L"The Tracking Region is too close to the image border.\nRe-select the region, or reduce the search range or "
    L"reference raduis";

}  // namespace

void KzoScanAreaPage::NotifyDriftSelectionfailed()
{
    if (m_bDriftWarningPending)
        return;
    m_bDriftWarningPending = true;
    // Shown after the reports already queued have run, so a burst of them gives one box.
    QTimer::singleShot(0, this, [this] {
        GetUserDialogs().MessageBox(this, kDriftSelectionFailed, L"Lumo", MB_OK | MB_ICONWARNING);
        m_bDriftWarningPending = false;
    });
}

void KzoScanAreaPage::ResetDriftValues()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CDriftSettingsItem* pDrift = pItem != nullptr ? pItem->GetDriftSettingsItem() : nullptr;
    if (pDrift == nullptr)
        return;
    SSenderInfo sender = GetSender();
    using namespace KzoParams::DriftSettings;
    for (int32_t nID : {kDisplacementX, kDisplacementY, kVelocityX, kVelocityY, kDriftSpeed})
        pDrift->SetDoublePropertyValue(nID, 0.0, &sender);
}

}  // namespace App
