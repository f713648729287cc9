/*
 * Runs the static Register of each hand-made page class, one after the other. KzoADCPage enters
 * itself for the two converter types this way, and KzoBiasItemPropertyPage for the bias item.
 */
#include "app/ItemPageKinds.h"

#include "app/ActivateItemPublicPropPage.h"
#include "app/ConditionItemPropertyPage.h"
#include "app/KzoADCPage.h"
#include "app/KzoBiasItemPropertyPage.h"
#include "app/KzoContainerPropPage.h"
#include "app/KzoLabviewItemPage.h"
#include "app/MotrakPages.h"
#include "app/PLLItemPropertyPage.h"
#include "app/ProcedureItemPropertyPage.h"
#include "app/PsdAlignmentWindow.h"
#include "app/PulvorPages.h"
#include "app/ScanAreaPage.h"
#include "app/ScanMonitorForm.h"

namespace App {

// The item types are named in each class's own Register, not here; a new page class with a
// Register needs its call added to this list.
void RegisterItemPageKinds()
{
    ConditionItemPropertyPage::Register();
    KzoBiasItemPropertyPage::Register();
    KzoCompositeItemPropertyPage::Register();
    KzoLabviewItemPage::Register();
    KzoPLLItemPropertyPage::Register();
    KzoMotrakSettingsPage::Register();
    KzoPulvorSettingsPage::Register();
    KzoScanMonitorForm::Register();
    KzoPsdAlignmentWindow::Register();
    KzoScanAreaPage::Register();
    ProcedureItemPropertyPage::Register();
    ActivateItemPublicPropPage::Register();
    KzoADCPage::Register();
}

}  // namespace App
