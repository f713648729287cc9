// The analysis frame's session slots. Writing and reading the windows of a session file comes
// with the session records; until then the frame does what its base does.

#include "orvane/analysis/OrqMDIFrameWnd.h"

int COrqMDIFrameWnd::WriteSessionFile(const std::wstring& path, int flag, int folderFlag, int argument)
{
    return CKyvMDIFrameWnd::WriteSessionFile(path, flag, folderFlag, argument);
}

int COrqMDIFrameWnd::ReadSessionFile(const std::wstring& path)
{
    m_strSessionPath = path;
    return CKyvMDIFrameWnd::ReadSessionFile(path);
}

BOOL COrqMDIFrameWnd::GetSessionSaveFileName(std::wstring& path, int& folderFlag)
{
    return CKyvMDIFrameWnd::GetSessionSaveFileName(path, folderFlag);
}
