/*
 * Sets the sub-window's title bar buttons and converts a data file by writing it under a ".WZ4"
 * name with one page replaced. SaveInNewFormat gets the target from NewFormatPath, settles whether
 * an existing file may be used, and leaves the writing to CKyvFileProcessor.
 */
#include "orvane/frames/OrvaneMDIChildWnd.h"

#include <filesystem>
#include <system_error>

#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"

namespace orvane_mdi_child {

namespace fs = std::filesystem;

// Expects the dot as part of the extension. Only A to Z are folded, so the result does not depend
// on the locale.
bool IsWz4Extension(std::wstring_view extension)
{
    constexpr std::wstring_view wz4 = L".wz4";
    if (extension.size() != wz4.size())
        return false;
    for (size_t i = 0; i < wz4.size(); ++i) {
        const wchar_t c = extension[i] >= L'A' && extension[i] <= L'Z' ? static_cast<wchar_t>(extension[i] - L'A' + L'a')
                                                                        : extension[i];
        if (c != wz4[i])
            return false;
    }
    return true;
}

bool Exists(const std::wstring& path)
{
    std::error_code error;
    // With the error_code argument a failed query gives false instead of an exception.
    return fs::exists(platform::FromStoredPath(path), error);
}

// Compares the files themselves, not the spelling of their paths, so two names for one file count
// as the same.
bool SameFile(const std::wstring& first, const std::wstring& second)
{
    std::error_code error;
    return fs::equivalent(platform::FromStoredPath(first), platform::FromStoredPath(second), error);
}

}  // namespace orvane_mdi_child

COrvaneMDIChildWnd::COrvaneMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent), CTWin(this)
{
    // The hints take effect only with the customise hint.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

COrvaneMDIChildWnd::~COrvaneMDIChildWnd() = default;

std::wstring COrvaneMDIChildWnd::NewFormatPath(const std::wstring& oldPath)
{
    const size_t separator = oldPath.find_last_of(L"/\\");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    const size_t dot = oldPath.rfind(L'.');
    // A dot before the file name belongs to a directory: in "a.b/data" the dot is at 1 and the
    // name starts at 4, so the path stays as it is.
    if (dot == std::wstring::npos || dot < nameStart)
        return oldPath;
    if (orvane_mdi_child::IsWz4Extension(std::wstring_view(oldPath).substr(dot)))
        return oldPath;
    return oldPath.substr(0, dot) + L".WZ4";
}

BOOL COrvaneMDIChildWnd::SaveInNewFormat(CKyvPage* page, const std::wstring& oldPath, std::wstring& newPath,
                                         BOOL interactive)
{
    std::wstring target = NewFormatPath(oldPath);
    if (interactive) {
        const std::wstring text = platform::Format(CLoadString(IDS_CONVERSION_TEXT).GetResourceString(), oldPath.c_str(),
                                                   target.c_str());
        GetUserDialogs().MessageBox(this, text, CLoadString(IDS_CONVERSION_CAPTION).GetResourceString(),
                                    MB_OK | MB_ICONINFORMATION);
        // Also true when oldPath is in the new format already, since the target is then oldPath
        // itself; the user is asked for a name in that case too.
        if (orvane_mdi_child::Exists(target)) {
            CFileDialogEx dialog(FALSE, L"*.wz4", target, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                 L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||", this);
            if (dialog.DoModal() != IDOK)
                return FALSE;
            target = dialog.GetPathName();
            if (target.empty())
                return FALSE;
        }
    } else if (orvane_mdi_child::Exists(target) && !orvane_mdi_child::SameFile(target, oldPath)) {
        return FALSE;   // never replaces a file nobody chose
    }
    CKyvFileProcessor processor;
    // Success needs both the processor's result 1 and the target on disk; otherwise newPath is
    // left untouched.
    if (processor.ReplacePageInFile(oldPath.c_str(), target.c_str(), page) != 1 || !orvane_mdi_child::Exists(target))
        return FALSE;
    newPath = target;
    return TRUE;
}
