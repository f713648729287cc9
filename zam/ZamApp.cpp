#include "zam/ZamApp.h"

#include <QFont>

#include "zam/FontStandIns.h"

namespace {

// Constructed among the library's static initialisers, like the module object it stands for.
CZamApp g_theApp;

}  // namespace

CZamApp::CZamApp()
{
    InitInstance();
}

BOOL CZamApp::InitInstance()
{
    if (m_nInitialized)
        return TRUE;
    // Text drawn or measured in a Windows font name uses the face with the same metrics.
    for (const SFontStandIn& s : kFontStandIns)
        QFont::insertSubstitution(QString::fromWCharArray(s.windows), QString::fromLatin1(s.here));
    m_nInitialized = 1;
    return TRUE;
}

CZamApp& CZamApp::GetModuleApp()
{
    return g_theApp;
}
