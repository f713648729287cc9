#include "orvane/analysis/OrqChildFactory.h"

#include <array>
#include <utility>

#include <QWidget>

#include "zam/TWin.h"

namespace orq_child_factory {

std::array<OrqChildCreator, kOrqChildKindCount>& Creators()
{
    static std::array<OrqChildCreator, kOrqChildKindCount> creators;
    return creators;
}

bool IsKind(EOrqChildKind kind)
{
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kOrqChildKindCount;
}

}  // namespace orq_child_factory

void RegisterOrqChildCreator(EOrqChildKind kind, OrqChildCreator creator)
{
    if (orq_child_factory::IsKind(kind))
        orq_child_factory::Creators()[static_cast<size_t>(kind)] = std::move(creator);
}

bool HasOrqChildCreator(EOrqChildKind kind)
{
    return orq_child_factory::IsKind(kind) && static_cast<bool>(orq_child_factory::Creators()[static_cast<size_t>(kind)]);
}

std::unique_ptr<QWidget> CreateOrqChild(SOrqChildRequest& request)
{
    if (!HasOrqChildCreator(request.kind))
        return nullptr;
    // A copy: a creator may register others while it runs.
    const OrqChildCreator creator = orq_child_factory::Creators()[static_cast<size_t>(request.kind)];
    return creator(request);
}

void RegisterOrqChildWindows()
{
    // Each analysis window adds its line here as it arrives:
    //     RegisterOrqChildCreator(EOrqChildKind::ImageWindow, [](SOrqChildRequest& request) { ... });
    // Until then the frame tells the user that the window could not be opened.
}

IOrqChildWindow* OrqChildOf(QWidget* window)
{
    return window != nullptr ? dynamic_cast<IOrqChildWindow*>(CTWin::FromWidget(window)) : nullptr;
}
