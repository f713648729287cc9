#pragma once
// A dashboard page's own layout inside its panel's element: the generated page's arrangement or
// a kind page's persistence. Pages that keep no layout write nothing.
//
// Threads: the user-interface thread.

class CTXmlReader;
class IXmlWriter;

namespace App {

class KzoItemPropertyPageBase;

void WriteDashboardPageLayout(KzoItemPropertyPageBase& page, IXmlWriter& writer);
// The reader stands on the panel's element; false when it holds no layout of the page.
bool ReadDashboardPageLayout(KzoItemPropertyPageBase& page, CTXmlReader& reader);

}  // namespace App
