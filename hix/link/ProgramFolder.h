#pragma once
// The one folder that the run log, the controller scripts, the TFTP root and the controller's
// sweep-response file hang off, so that what the controller fetches and what the PC writes meet.

#include <string>

// The program's folder (ending in '/') when it is writable, else the per-user data folder.
std::wstring GetProgramFolder();
