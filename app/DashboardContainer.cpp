// The creator of the dashboard's child containers, registered by the dashboard.

#include "app/DashboardContainer.h"

#include <utility>

namespace App {

namespace {

DashboardContainerCreator& Creator()
{
    static DashboardContainerCreator creator;
    return creator;
}

}  // namespace

void SetDashboardContainerCreator(DashboardContainerCreator creator)
{
    Creator() = std::move(creator);
}

IDashboardContainer* CreateDashboardContainer(QWidget* pParent)
{
    const DashboardContainerCreator& creator = Creator();
    return creator ? creator(pParent) : nullptr;
}

}  // namespace App
