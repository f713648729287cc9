#include "app/ItemPageKinds.h"

#include "app/ConditionItemPropertyPage.h"
#include "app/KzoBiasItemPropertyPage.h"
#include "app/KzoContainerPropPage.h"
#include "app/KzoLabviewItemPage.h"
#include "app/PLLItemPropertyPage.h"
#include "app/ProcedureItemPropertyPage.h"

namespace App {

void RegisterItemPageKinds()
{
    ConditionItemPropertyPage::Register();
    KzoBiasItemPropertyPage::Register();
    KzoCompositeItemPropertyPage::Register();
    KzoLabviewItemPage::Register();
    KzoPLLItemPropertyPage::Register();
    ProcedureItemPropertyPage::Register();
}

}  // namespace App
