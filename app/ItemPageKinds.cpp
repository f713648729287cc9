#include "app/ItemPageKinds.h"

#include "app/ConditionItemPropertyPage.h"
#include "app/KzoLabviewItemPage.h"

namespace App {

void RegisterItemPageKinds()
{
    ConditionItemPropertyPage::Register();
    KzoLabviewItemPage::Register();
}

}  // namespace App
