#include "zam/ZamApp.h"

#include <QFont>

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
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    m_nInitialized = 1;
    return TRUE;
}

CZamApp& CZamApp::GetModuleApp()
{
    return g_theApp;
}
