#pragma once
// The recent-files panel: one item per experiment file with its workbench's thumbnail, the newest
// last; activating an item (double click, Enter) hands its path to the open handler.
//
// Threads: the user-interface thread.

#include <functional>
#include <string>

#include <QListWidget>

class QImage;

namespace App {

class RecentFilesControl : public QListWidget {
public:
    static constexpr int kThumbnailSize = 96;

    explicit RecentFilesControl(QWidget* pParent = nullptr);

    // Adds the file as the newest item and scrolls it into view; a file shown already moves there.
    void AddFile(const std::wstring& strPath, const QImage& thumbnail);
    bool Contains(const std::wstring& strPath) const;
    // The path of an item; empty for none.
    static std::wstring PathOf(const QListWidgetItem* pItem);
    void SetOpenHandler(std::function<void(const std::wstring&)> handler) { m_open = std::move(handler); }

private:
    std::function<void(const std::wstring&)> m_open;
};

}  // namespace App
