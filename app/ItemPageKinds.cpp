#include "app/ItemPageKinds.h"

#include "app/ConditionItemPropertyPage.h"
#include "app/KzoLabviewItemPage.h"
#include "app/MotrakPages.h"
#include "app/PLLItemPropertyPage.h"
#include "app/PsdAlignmentWindow.h"
#include "app/PulvorPages.h"
#include "app/ScanAreaPage.h"
#include "app/ScanMonitorForm.h"

namespace App {

void RegisterItemPageKinds()
{
    ConditionItemPropertyPage::Register();
    KzoLabviewItemPage::Register();
    KzoPLLItemPropertyPage::Register();
    KzoMotrakSettingsPage::Register();
    KzoPulvorSettingsPage::Register();
    KzoScanMonitorForm::Register();
    KzoPsdAlignmentWindow::Register();
    KzoScanAreaPage::Register();
}

}  // namespace App
