#include "qmvfileformat/KyvConf.h"

#include <mutex>

namespace {

constexpr tagSUserInt DefaultUserInt()
{
    return tagSUserInt{
        5.2472e30f,            // fSpare0
        1,                     // nSpare1
        0,                     // nSpare2
        1243692,               // nSpare3
        1,                     // nSpare4
        0,                     // nAngstrom
        1,                     // nScaleBar
        1,                     // nSpare7
        1.8635e-40f,           // fSpare8, a denormal number
        2002.1f,               // fSpare9
        2010397259,            // nSpare10
        0.0f,                  // fSpare11
        3,                     // n3DViewMode
        0,                     // nColorScale
        0,                     // nAPIScale
        RGB(0, 250, 250),      // clrScaleBar
        RGB(0, 250, 250),      // clrColorScale
        RGB(0, 250, 250),      // clrAPIScale
    };
}

}  // namespace

// Constant-initialised, so the defaults are there before any library's start-up code runs.
constinit tagSUserInt CKyvConf::ms_sUserInt = DefaultUserInt();
constinit int CKyvConf::m_bInitialized = 0;

namespace {

// Constant-initialised with a trivial destructor: usable from any static's start-up or exit.
constinit std::mutex g_userIntLock;

}  // namespace

namespace {

// Stands in for the library-load hook.
[[maybe_unused]] const bool g_bUserIntInitialised = [] {
    CKyvConf::Init();
    return true;
}();

}  // namespace

CKyvConf& CKyvConf::GetInstance()
{
    static CKyvConf instance;
    return instance;
}

void CKyvConf::Init()
{
    if (m_bInitialized == 0)
        InitUserInt();
}

void CKyvConf::InitUserInt()
{
    const std::lock_guard lock(g_userIntLock);
    ms_sUserInt = DefaultUserInt();
}

const tagSUserInt& CKyvConf::GetUserInt()
{
    return ms_sUserInt;
}

tagSUserInt CKyvConf::UserIntSnapshot()
{
    const std::lock_guard lock(g_userIntLock);
    return ms_sUserInt;
}

void CKyvConf::SetUserInt(const tagSUserInt& userInt)
{
    const std::lock_guard lock(g_userIntLock);
    ms_sUserInt = userInt;
}
