/*
 * Turns a bar-separated filter text into Qt name filters and keeps the default extension in step
 * with the filter picked. The constructor splits the text into m_filters, whose order gives the
 * 1-based index used by GetFileExtension and OnTypeChange. A picked filter comes in through
 * filterSelected, is matched to its pair and ends in OnTypeChange, which updates m_strDefExt and
 * Qt's suffix together. Accepting runs through the name check and the overwrite question before Qt
 * closes the dialog.
 */
#include "orvane/controls/FileDialogEx.h"

#include <filesystem>
#include <system_error>

#include <QEvent>
#include <QGridLayout>

#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"

namespace orvane_file_dialog {

// "Desc|pattern|Desc|pattern||": the pairs up to the first empty description.
std::vector<std::pair<std::wstring, std::wstring>> SplitFilter(const std::wstring& filter)
{
    // "Text|*.txt|All|*.*||" gives the parts Text, *.txt, All, *.* and one empty part, hence two
    // pairs. A last description without a pattern makes no pair, and an empty text gives none at
    // all.
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find(L'|', start);
        const size_t end = bar == std::wstring::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// Qt's form of a pair: the patterns in brackets, blank-separated, the description shown as given.
QString QtFilter(const std::pair<std::wstring, std::wstring>& pair)
{
    // "Images" with "*.bmp;*.png" becomes "Images (*.bmp *.png)".
    QString patterns = QString::fromStdWString(pair.second);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QString::fromStdWString(pair.first) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The suffix Qt appends: the pattern from its last dot on, without the dot.
QString Suffix(const std::wstring& pattern)
{
    // "*.txt" gives "txt", "*.bmp;*.png" gives "png", and a bare "txt" stays as it is.
    const size_t dot = pattern.rfind(L'.');
    if (dot == std::wstring::npos)
        return QString::fromStdWString(pattern);
    return QString::fromStdWString(pattern.substr(dot + 1));
}

// Reports the watched panel's new size.
class CPanelSizeFilter : public QObject {
public:
    CPanelSizeFilter(QObject& parent, std::function<void(int, int)> onSize) : QObject(&parent), m_onSize(std::move(onSize))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto* panel = static_cast<QWidget*>(watched);
            m_onSize(panel->width(), panel->height());
        }
        // False lets the panel handle the resize itself as well; true would swallow it.
        return false;
    }

private:
    std::function<void(int, int)> m_onSize;
};

}  // namespace orvane_file_dialog

CFileDialogEx::CFileDialogEx(BOOL openFileDialog, const std::wstring& defaultExtension, const std::wstring& fileName,
                             DWORD flags, const std::wstring& filter, QWidget* parent)
    : CDialogBodyT<QFileDialog>(parent), m_filters(orvane_file_dialog::SplitFilter(filter)),
      m_strDefExt(defaultExtension), m_bOpen(openFileDialog != FALSE),
      m_bOverwritePrompt((flags & OFN_OVERWRITEPROMPT) != 0)
{
    // Set before the other properties, as Qt requires. AttachPanel also depends on it: a native
    // dialog has no Qt grid to put a panel in.
    setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question goes through the dialogs in place, never Qt's own box.
    setOption(QFileDialog::DontConfirmOverwrite);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList names;
    for (const auto& pair : m_filters)
        names << orvane_file_dialog::QtFilter(pair);
    if (!names.isEmpty())
        setNameFilters(names);
    if (!m_strDefExt.empty())
        setDefaultSuffix(orvane_file_dialog::Suffix(m_strDefExt));
    if (!fileName.empty())
        selectFile(QString::fromStdWString(fileName));
    // The text Qt reports is the filter as shown: the description alone, its patterns hidden.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& name) {
        for (size_t i = 0; i < m_filters.size(); ++i) {
            if (name == QString::fromStdWString(m_filters[i].first) ||
                name == orvane_file_dialog::QtFilter(m_filters[i])) {
                OnTypeChange(static_cast<int>(i) + 1);
                return;
            }
        }
    });
}

BOOL CFileDialogEx::GetFileExtension(int filterIndex, std::wstring& extension) const
{
    // With two filters, index 2 reads m_filters[1], while 0 and 3 fall through to the default
    // extension. The text is filled in either case, so the result alone tells which one it is.
    if (filterIndex >= 1 && filterIndex <= static_cast<int>(m_filters.size())) {
        extension = m_filters[static_cast<size_t>(filterIndex - 1)].second;
        return TRUE;
    }
    extension = m_strDefExt;
    return FALSE;
}

void CFileDialogEx::OnTypeChange(int filterIndex)
{
    std::wstring pattern;
    // "*.*" names no usable suffix: going from "*.txt" to it keeps "txt" as the one appended.
    if (GetFileExtension(filterIndex, pattern) == FALSE || pattern.find(L".*") != std::wstring::npos)
        return;
    m_strDefExt = pattern;
    setDefaultSuffix(orvane_file_dialog::Suffix(m_strDefExt));
}

std::wstring CFileDialogEx::GetPathName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::wstring() : files.front().toStdWString();
}

void CFileDialogEx::accept()
{
    // Each early return skips QFileDialog::accept, which is what closes the dialog, so the user
    // can pick another name.
    if (!OnFileNameOK())
        return;
    if (!m_bOpen && m_bOverwritePrompt) {
        const std::wstring path = GetPathName();
        std::error_code error;
        // The error_code form does not throw: a path that cannot be examined counts as no file and
        // raises no question. A folder is no regular file either and goes straight on to Qt.
        if (!path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
            const std::wstring question =
                platform::Format(L"%s already exists.\nDo you want to replace it?", path.c_str());
            if (GetUserDialogs().MessageBox(this, question, windowTitle().toStdWString(),
                                            MB_YESNO | MB_ICONWARNING) != IDYES)
                return;
        }
    }
    QFileDialog::accept();
}

void CFileDialogEx::AttachPanel(QWidget& panel, std::function<void(int, int)> onSize)
{
    // rowCount is read before the panel is added and so names the first row below those in use;
    // the span of columnCount makes the panel as wide as the grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(&panel, grid->rowCount(), 0, 1, grid->columnCount());
    // The filter is a child of the dialog and is deleted with it, so onSize may use what lives as
    // long as the dialog.
    panel.installEventFilter(new orvane_file_dialog::CPanelSizeFilter(*this, std::move(onSize)));
}
