/*
 * Decides on each call between the module's folder and the per-user one, so the answer can change
 * during a run.
 */
#include "hix/link/ProgramFolder.h"

#include <unistd.h>

#include "kzo/model/ILUtility.h"
#include "platform/Files.h"

namespace hix {

std::wstring GetProgramFolder()
{
    const std::wstring strModule = CILUtility::GetModuleFolder();
    // Creating a file in a folder needs search permission as well as write permission, hence both
    // flags.
    if (!platform::IsProgramFolderReadOnly() && ::access(platform::FromStoredPath(strModule).c_str(), W_OK | X_OK) == 0)
        return strModule;
    std::wstring strUser = platform::ToStoredPath(platform::UserDataFolder());
    if (strUser.empty() || strUser.back() != L'/')
        strUser += L'/';
    return strUser;
}

}  // namespace hix
