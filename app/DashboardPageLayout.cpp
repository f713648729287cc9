// The layouts of the page kinds that keep one, as their panel writes and reads them.

#include "app/DashboardPageLayout.h"

#include <string>

#include "app/KzoLayoutPropertyPage.h"
#include "app/PLLItemPropertyPage.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

void WriteDashboardPageLayout(KzoItemPropertyPageBase& page, IXmlWriter& writer)
{
    if (auto* pLayoutPage = dynamic_cast<KzoLayoutPropertyPage*>(&page))
        pLayoutPage->UpdateLayout(writer);
    else if (auto* pPllPage = dynamic_cast<KzoPLLItemPropertyPage*>(&page))
        pPllPage->WriteLayout(writer);
}

bool ReadDashboardPageLayout(KzoItemPropertyPageBase& page, CTXmlReader& reader)
{
    if (auto* pLayoutPage = dynamic_cast<KzoLayoutPropertyPage*>(&page))
        return pLayoutPage->ApplyLayout(reader);
    auto* const pPllPage = dynamic_cast<KzoPLLItemPropertyPage*>(&page);
    if (pPllPage == nullptr)
        return false;
    // The first child element is the page's.
    void* const element = reader.GetCurrentNode();
    bool bRead = false;
    if (reader.SetFirstChild()) {
        while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next()) {
        }
        if (reader.GetDomNodeType() == CTXmlReader::kElement)
            bRead = pPllPage->ReadLayout(reader);
    }
    reader.SetCurrentNode(element);
    return bRead;
}

}  // namespace App
