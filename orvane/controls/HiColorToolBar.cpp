/*
 * Builds a tool bar from a list of command ids and dresses its buttons with images cut from
 * picture strips. SetButtons numbers the buttons and sets m_nImageCount, which must be right
 * before a strip is attached, since the strip is divided by it. Attached strips stay unchanged in
 * m_bitmaps; UpdateImageList colours and cuts them into m_lists, and ApplyImages puts those on the
 * buttons. To embed a control, SetButtonInfo first swaps a button for a slot, then SetCtrlInfo
 * fills it. Commands are found through the id stored in each action's data.
 */
#include "orvane/controls/HiColorToolBar.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolBar>

#include "orvane/controls/CommandIcons.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace orvane_hicolor_toolbar {

constexpr const char* kImageIndex = "imageIndex";   // action property: the button's place in the lists

std::map<UINT, std::vector<UINT>>& Resources()
{
    // Created at the first call, so a registration made during program start-up finds the map
    // ready.
    static std::map<UINT, std::vector<UINT>> resources;
    return resources;
}

// The place of an embedded control: as wide as asked, the control centred in it and shrunk to fit.
class CToolBarSlot : public QWidget {
public:
    CToolBarSlot(int width, QWidget* parent) : QWidget(parent), m_nWidth(width) { setFixedWidth(width); }

    void SetControl(QWidget* control)
    {
        m_control = control;
        control->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        control->show();
        Place();
    }
    QSize sizeHint() const override
    {
        // An empty slot asks for a height of 22, so it takes up room before its control arrives.
        const int height = m_control != nullptr ? m_control->sizeHint().height() : 22;
        return {m_nWidth, height};
    }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }

private:
    void Place()
    {
        // The pointer turns null when the control is destroyed elsewhere, and later resizes then
        // do nothing.
        if (m_control == nullptr)
            return;
        const QSize wanted = m_control->sizeHint();
        // In a slot of 100 by 30, a hint of 60 by 20 is kept and placed at (20, 5), while a hint
        // 150 wide is cut to 100. A control without a usable hint fills the slot.
        const QSize size(std::min(wanted.width() > 0 ? wanted.width() : width(), width()),
                         std::min(wanted.height() > 0 ? wanted.height() : height(), height()));
        // A control wider than its slot is made to fit it.
        m_control->setMinimumSize(m_control->minimumSize().boundedTo(size));
        m_control->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    }

    int m_nWidth;
    QPointer<QWidget> m_control;
};

// The status-bar text and the tip of a command share one catalogue entry ("status\ntip").
QString TipText(UINT id)
{
    // "Opens a file\nOpen" gives "Open"; an entry without a line break serves whole as the tip.
    const std::wstring text = CLoadString(id).GetResourceString();
    const size_t newline = text.find(L'\n');
    return QString::fromStdWString(newline == std::wstring::npos ? text : text.substr(newline + 1));
}

}  // namespace orvane_hicolor_toolbar

using namespace orvane_hicolor_toolbar;

CHiColorToolBar::CHiColorToolBar(BOOL disableClose, QWidget* parent)
    : QToolBar(parent), CTWin(this), m_bDisableClose(disableClose != FALSE)
{
}

CHiColorToolBar::~CHiColorToolBar() = default;

void CHiColorToolBar::RegisterToolBarResource(UINT resource, std::vector<UINT> buttons)
{
    // Registering the same resource again replaces its list; bars already built from it keep their
    // buttons.
    Resources()[resource] = std::move(buttons);
}

void CHiColorToolBar::SetButtons(std::span<const UINT> buttons)
{
    clear();
    m_controls.clear();
    int image = 0;
    // Separators get no image number, so for A, separator, B the images are 0 and 1 while B's
    // button index is 2.
    for (const UINT id : buttons) {
        if (id == ID_SEPARATOR) {
            addSeparator();
            continue;
        }
        const QString tip = TipText(id);
        QAction* action = addAction(tip);
        action->setData(id);
        action->setToolTip(tip);
        action->setProperty(kImageIndex, image++);
    }
    m_nImageCount = image;
    ApplyImages();
}

BOOL CHiColorToolBar::LoadToolBar(UINT resource)
{
    const auto found = Resources().find(resource);
    // An unknown resource leaves the present buttons untouched.
    if (found == Resources().end())
        return FALSE;
    SetButtons(found->second);
    return TRUE;
}

BOOL CHiColorToolBar::LoadHiColorToolBar(UINT resource)
{
    if (LoadToolBar(resource) == FALSE)
        return FALSE;
    // One id names both the button list and the strip. FALSE here can mean that the buttons are in
    // place and just the picture is missing.
    return AttachToolbarImages(resource, 0, 0);
}

BOOL CHiColorToolBar::AttachToolbarImages(UINT normal, UINT disabled, UINT hot)
{
    const UINT ids[3] = {normal, disabled, hot};
    // An id of 0 empties its list's bitmap, so a strip attached earlier does not linger.
    for (int list = 0; list < 3; ++list)
        m_bitmaps[list] = ids[list] != 0 ? LoadBitmap(ids[list]) : QImage();
    UpdateImageList();
    return m_bitmaps[NORMAL].isNull() ? FALSE : TRUE;
}

BOOL CHiColorToolBar::AttachToolbarImages(const QImage& normal, const QImage& disabled, const QImage& hot)
{
    m_bitmaps[NORMAL] = normal;
    m_bitmaps[DISABLED] = disabled;
    m_bitmaps[HOT] = hot;
    UpdateImageList();
    return normal.isNull() ? FALSE : TRUE;
}

QImage CHiColorToolBar::LoadBitmap(UINT id) const
{
    // Id 128 is looked up as 128.bmp and then as 128.png; the first that loads is taken.
    const std::filesystem::path folder = GetProgramFolder() / "Images";
    for (const char* extension : {"bmp", "png"}) {
        QImage image(QString::fromStdWString((folder / platform::Format(L"%u.%S", id, extension)).wstring()));
        if (!image.isNull())
            return image;
    }
    return {};
}

bool CHiColorToolBar::IsTrueColour24(const QImage& bitmap)
{
    // Qt reads a 24-bit file as 32-bit pixels without alpha.
    return bitmap.format() == QImage::Format_RGB888 || bitmap.format() == QImage::Format_RGB32;
}

QImage CHiColorToolBar::ProcessImage(const QImage& bitmap, COLORREF face, bool grey)
{
    // Pictures in other formats, such as those with alpha, pass unchanged and keep their own
    // transparency. A null image also leaves here.
    if (!IsTrueColour24(bitmap))
        return bitmap;
    QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb background = qRgb(GetRValue(kImageBackground), GetGValue(kImageBackground), GetBValue(kImageBackground));
    const QRgb faceColour = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    // scanLine detaches the copy from shared pixels, so the caller's bitmap is not altered.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The top byte of an RGB32 pixel need not be 0xFF, but qRgb sets it so; without this
            // the comparison with the background could fail.
            const QRgb pixel = row[x] | 0xFF000000U;
            if (pixel == background) {
                row[x] = faceColour;
            } else if (grey) {
                // The weights add up to 100, so white stays 255; (200, 100, 50) gives 12450 / 100
                // = 124. The background is tested first and is therefore never greyed.
                const int level = (30 * qRed(pixel) + 59 * qGreen(pixel) + 11 * qBlue(pixel)) / 100;
                row[x] = qRgb(level, level, level);
            }
        }
    }
    return image;
}

std::vector<QPixmap> CHiColorToolBar::SliceImages(const QImage& bitmap, int count)
{
    std::vector<QPixmap> images;
    // A strip narrower than the number of buttons would give pieces of width 0. The empty list
    // makes ApplyImages look for other icons.
    if (bitmap.isNull() || count <= 0 || bitmap.width() < count)
        return images;
    // A strip of 100 pixels for 6 buttons gives 16 each; the 4 left over at the right are not
    // used.
    const int width = bitmap.width() / count;
    for (int i = 0; i < count; ++i)
        images.push_back(QPixmap::fromImage(bitmap.copy(i * width, 0, width, bitmap.height())));
    return images;
}

void CHiColorToolBar::UpdateImageList()
{
    // The face colour is written into the pixels, so the lists hold for this colour alone and are
    // rebuilt from m_bitmaps when it changes.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int count = m_nImageCount;
    m_lists[NORMAL] = SliceImages(ProcessImage(m_bitmaps[NORMAL], face, false), count);
    // Without a disabled strip, a grey version of the normal one stands in. The hot list has no
    // such substitute and stays empty, which leaves the active look to QIcon.
    if (!m_bitmaps[DISABLED].isNull())
        m_lists[DISABLED] = SliceImages(ProcessImage(m_bitmaps[DISABLED], face, false), count);
    else
        m_lists[DISABLED] = SliceImages(ProcessImage(m_bitmaps[NORMAL], face, true), count);
    m_lists[HOT] = SliceImages(ProcessImage(m_bitmaps[HOT], face, false), count);
    ApplyImages();
}

void CHiColorToolBar::ApplyImages()
{
    if (!m_lists[NORMAL].empty())
        setIconSize(m_lists[NORMAL].front().size());
    for (QAction* action : actions()) {
        bool ok = false;
        const int index = action->property(kImageIndex).toInt(&ok);
        // Separators and control slots carry no image number and are passed over.
        if (!ok || index < 0)
            continue;
        QIcon icon;
        // One index serves both arrays, so the modes must stand in the order of the lists.
        const QIcon::Mode modes[3] = {QIcon::Normal, QIcon::Disabled, QIcon::Active};
        for (int list = 0; list < 3; ++list)
            if (index < static_cast<int>(m_lists[list].size()))
                icon.addPixmap(m_lists[list][static_cast<size_t>(index)], modes[list]);
        // Without a delivered bitmap the desktop's theme gives the icon, where it has one.
        if (icon.isNull())
            icon = CommandThemeIcon(action->data().toUInt());
        action->setIcon(icon);
    }
}

BOOL CHiColorToolBar::SetToolbarIcon(UINT command, const QImage& bitmap)
{
    // An unknown command gives no action, ok stays false and the call ends in FALSE. The normal
    // list must already be cut, because an entry in it is replaced.
    QAction* action = CommandAction(command);
    bool ok = false;
    const int index = action != nullptr ? action->property(kImageIndex).toInt(&ok) : -1;
    if (!ok || index < 0 || index >= static_cast<int>(m_lists[NORMAL].size()) || !IsTrueColour24(bitmap))
        return FALSE;
    // The bitmap is used whole, as the image of one button, and not cut like a strip.
    m_lists[NORMAL][static_cast<size_t>(index)] = QPixmap::fromImage(ProcessImage(bitmap, GetSysColor(COLOR_BTNFACE), false));
    ApplyImages();
    return TRUE;
}

int CHiColorToolBar::GetButtonCount() const
{
    // Separators and slots count too, so these indexes differ from the image numbers.
    return static_cast<int>(actions().size());
}

QAction* CHiColorToolBar::GetButtonAction(int index) const
{
    const QList<QAction*> list = actions();
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

int CHiColorToolBar::CommandToIndex(UINT id) const
{
    const QList<QAction*> list = actions();
    // isValid matters because missing data reads as 0 and would match a search for id 0.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (!list[i]->isSeparator() && list[i]->data().isValid() && list[i]->data().toUInt() == id)
            return static_cast<int>(i);
    return -1;
}

QAction* CHiColorToolBar::CommandAction(UINT id) const
{
    // The -1 of an unknown id falls outside the range and comes back as a null action.
    return GetButtonAction(CommandToIndex(id));
}

void CHiColorToolBar::SetButtonInfo(int index, UINT id, UINT style, int width)
{
    QAction* old = GetButtonAction(index);
    if (old == nullptr)
        return;
    // Without the separator style the button merely gets another command; its image and tip stay.
    if ((style & TBBS_SEPARATOR) == 0) {
        old->setData(id);
        return;
    }
    // Fetched while the old action still holds its place, since removal shifts the indexes. The
    // slot then goes in before this neighbour, or at the end if there was none.
    QAction* next = GetButtonAction(index + 1);
    removeAction(old);
    delete old;
    QAction* slot = next != nullptr ? insertWidget(next, new CToolBarSlot(width, this)) : addWidget(new CToolBarSlot(width, this));
    // The id lets SetCtrlInfo and HideButton find the slot. It has no image number, and the other
    // buttons keep theirs.
    slot->setData(id);
}

void CHiColorToolBar::SetCtrlInfo(UINT id, QWidget* control)
{
    // Stored even when no slot carries the id, so GetCtrl still returns the control. An ordinary
    // button fails the cast below and is left alone.
    m_controls[id] = control;
    QAction* action = CommandAction(id);
    if (auto* slot = dynamic_cast<CToolBarSlot*>(action != nullptr ? widgetForAction(action) : nullptr); slot != nullptr && control != nullptr)
        slot->SetControl(control);
}

QWidget* CHiColorToolBar::GetCtrl(UINT id) const
{
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second.data() : nullptr;
}

void CHiColorToolBar::HideButton(UINT id, BOOL hide)
{
    if (QAction* action = CommandAction(id))
        action->setVisible(hide == FALSE);
}

QMainWindow* CHiColorToolBar::MainWindow() const
{
    for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(above))
            return main;
    return nullptr;
}

void CHiColorToolBar::DockAtLeftOf(QToolBar* other)
{
    QMainWindow* main = MainWindow();
    if (main == nullptr || other == nullptr || other == this)
        return;
    const Qt::ToolBarArea area = main->toolBarArea(other);
    // The other bar is not laid out in this main window, so there is no line to join and nothing
    // is moved.
    if (area == Qt::NoToolBarArea)
        return;
    // This bar goes in front of the other one, then the other one in front of this: side by side
    // in the other's line, this one after it.
    main->insertToolBar(other, this);
    main->insertToolBar(this, other);
}

void CHiColorToolBar::paintEvent(QPaintEvent* event)
{
    // The style paints first; the grip drawn below then covers its handle.
    QToolBar::paintEvent(event);
    if (!isMovable() || isFloating())
        return;
    QStyleOptionToolBar option;
    initStyleOption(&option);
    const QRect handle = style()->subElementRect(QStyle::SE_ToolBarHandle, &option, this);
    if (!handle.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(handle, QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    const QColor light = QColorFromColorRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor shadow = QColorFromColorRef(GetSysColor(COLOR_BTNSHADOW));
    // Two raised lines, 3 pixels wide and 4 apart, 5 pixels in from the bar's ends.
    const bool horizontal = orientation() == Qt::Horizontal;
    for (int line = 0; line < 2; ++line) {
        QRect rect = horizontal ? QRect(handle.left() + 1 + line * 4, handle.top() + 5, 3, handle.height() - 10)
                                : QRect(handle.left() + 5, handle.top() + 1 + line * 4, handle.width() - 10, 3);
        // A handle of 10 pixels or less along the lines has no room between the two insets.
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        painter.setPen(light);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(shadow);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
    }
}

void CHiColorToolBar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    // A new palette can change the button face, which is part of the cut images, so they are made
    // again from the stored strips.
    if (event->type() == QEvent::PaletteChange)
        UpdateImageList();
}
