#pragma once
// The dashboard's child container as a container page (a composite's or a state's) sees it: the
// panels of the inner items' pages, laid out inside the page, and their layout. The dashboard
// implements it and registers the creator; a page without a registered creator has no container.
//
// Threads: the user-interface thread.

#include <functional>
#include <memory>
#include <string>

class CTXmlReader;
class IXmlWriter;
class QWidget;

namespace App {

class CKzoItemObject;
class KzoItemPropertyPageBase;

class IDashboardContainer {
public:
    virtual ~IDashboardContainer() = default;

    // The container's widget: the page places it and lets it fill the page.
    virtual QWidget* GetWidget() = 0;
    // A panel titled strTitle for the page of the inner item's object, at nTop (the page's own
    // next free position); the container owns the page from now on. The panel's widget; null when
    // no page came.
    virtual QWidget* AddPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                             CKzoItemObject* pObject, int nTop) = 0;
    // The same for an item whose descriptor docks: its page goes into a dock window of the
    // dashboard (a panel of the container while no dashboard form is there).
    virtual QWidget* AddDockPage(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                                 CKzoItemObject* pObject, int nTop) = 0;
    // The panel of the inner item, or null.
    virtual QWidget* FindPanel(const CKzoItemObject* pObject) const = 0;
    // Each panel's "DashboardChild" element, nested panels inside.
    virtual void WriteLayout(IXmlWriter& writer) = 0;
    // The reader stands on the element holding "DashboardChild" elements; each is matched to its
    // panel by "Id", unknown ones are passed over.
    virtual void ReadLayout(CTXmlReader& reader) = 0;
};

// Makes a container inside pParent, owned by pParent's widget tree; null while the dashboard has
// registered no creator.
using DashboardContainerCreator = std::function<IDashboardContainer*(QWidget* pParent)>;
void SetDashboardContainerCreator(DashboardContainerCreator creator);
IDashboardContainer* CreateDashboardContainer(QWidget* pParent);

}  // namespace App
