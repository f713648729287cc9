/*
 * Shows recent files as a single column of framed thumbnails and passes the path of an activated
 * one to the open handler. Each item stores its full path under a role of its own, and adding,
 * searching and opening all go through PathOf, since the visible name may be shared by several
 * files.
 */
#include "app/RecentFilesControl.h"

#include <filesystem>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace App {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

// The thumbnail fitted into the square, or a blank framed square for a file without one.
QPixmap Thumbnail(const QImage& image)
{
    const int nSize = RecentFilesControl::kThumbnailSize;
    QPixmap picture(nSize, nSize);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    if (!image.isNull()) {
        // Leaves one pixel per side for the frame: in the 96-pixel square, a 200 x 100 image
        // becomes 94 x 47 and is drawn at (1, 24).
        const QImage fitted = image.scaled(nSize - 2, nSize - 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((nSize - fitted.width()) / 2, (nSize - fitted.height()) / 2, fitted);
    }
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel outline extends one pixel past the given size, hence the minus 1.
    painter.drawRect(0, 0, nSize - 1, nSize - 1);
    return picture;
}

}  // namespace

RecentFilesControl::RecentFilesControl(QWidget* pParent) : QListWidget(pParent)
{
    setObjectName(QStringLiteral("RecentFilesList"));
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setWordWrap(true);
    setGridSize(QSize(kThumbnailSize + 40, kThumbnailSize + 36));
    QObject::connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* pItem) {
        const std::wstring strPath = PathOf(pItem);
        // Without a path or a handler, activation does nothing.
        if (!strPath.empty() && m_open)
            m_open(strPath);
    });
}

void RecentFilesControl::AddFile(const std::wstring& strPath, const QImage& thumbnail)
{
    // Runs backwards so that a removal does not shift rows still to be visited. takeItem hands
    // over ownership, so the item must be deleted here. Paths match as exact text.
    for (int i = count() - 1; i >= 0; --i)
        if (PathOf(item(i)) == strPath)
            delete takeItem(i);
    const QString name = QString::fromStdWString(std::filesystem::path(strPath).stem().wstring());
    auto* const pItem = new QListWidgetItem(QIcon(Thumbnail(thumbnail)), name);   // the list's
    pItem->setData(kPathRole, QString::fromStdWString(strPath));
    pItem->setToolTip(QString::fromStdWString(strPath));
    addItem(pItem);
    scrollToItem(pItem);
}

bool RecentFilesControl::Contains(const std::wstring& strPath) const
{
    for (int i = 0; i < count(); ++i)
        if (PathOf(item(i)) == strPath)
            return true;
    return false;
}

std::wstring RecentFilesControl::PathOf(const QListWidgetItem* pItem)
{
    return pItem != nullptr ? pItem->data(kPathRole).toString().toStdWString() : std::wstring();
}

}  // namespace App
