#pragma once
// The one folder that the run log, the controller scripts, the TFTP root and the controller's
// sweep-response file hang off, so that what the controller fetches and what the PC writes meet.

#include <string>

// In a namespace of its own: the display library has a GetProgramFolder of another type.
namespace hix {

// The program's folder (ending in '/') when it is writable, else the per-user data folder; always
// the per-user data folder once the program folder is read-only (platform::SetProgramFolderReadOnly).
std::wstring GetProgramFolder();

}  // namespace hix
