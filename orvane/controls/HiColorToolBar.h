#pragma once
// A tool bar with full-colour button images (normal, disabled and hot, each from one bitmap
// whose width is shared among the buttons) and with controls embedded in place of buttons, which
// keep to their buttons wherever the bar goes. User-interface thread only.
//
// A tool-bar resource is its button list (command ids, 0 a separator), registered by the code that
// owns it, and its bitmap "<id>.bmp" or "<id>.png" in "Images" beside the program.

#include <map>
#include <span>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class QAction;
class QMainWindow;

class CHiColorToolBar : public QToolBar, public CTWin {
public:
    static constexpr UINT ID_SEPARATOR = 0;
    static constexpr UINT TBBS_BUTTON = 0x0000;
    static constexpr UINT TBBS_SEPARATOR = 0x0001;
    static constexpr COLORREF kImageBackground = RGB(192, 192, 192);   // replaced by the button face
    enum EImageList { NORMAL = 0, DISABLED = 1, HOT = 2 };

    explicit CHiColorToolBar(BOOL disableClose = FALSE, QWidget* parent = nullptr);
    ~CHiColorToolBar() override;

    // The button list of a tool-bar resource, for LoadToolBar and LoadHiColorToolBar.
    static void RegisterToolBarResource(UINT resource, std::vector<UINT> buttons);
    // One action per entry (0 a separator), carrying its command id as data; replaces what there was.
    void SetButtons(std::span<const UINT> buttons);
    // The registered buttons of resource; FALSE when it has none.
    BOOL LoadToolBar(UINT resource);
    // The buttons of resource with the bitmap of the same id as the normal images.
    BOOL LoadHiColorToolBar(UINT resource);
    // The bitmap ids of the three lists (0 none), then the lists.
    BOOL AttachToolbarImages(UINT normal, UINT disabled, UINT hot);
    // The same from bitmaps at hand (a null image for none).
    BOOL AttachToolbarImages(const QImage& normal, const QImage& disabled, const QImage& hot);
    // Rebuilds the lists from the bitmaps (also when the system colours change): the disabled
    // images from the normal bitmap turned grey when there is no disabled bitmap.
    void UpdateImageList();
    // The image of command's button in the normal list; TRUE when the button exists and the
    // bitmap is one of full colour.
    BOOL SetToolbarIcon(UINT command, const QImage& bitmap);

    // Makes the button at index a command button or, with TBBS_SEPARATOR and a width, the slot of
    // a control of that width (the slot keeps the id).
    void SetButtonInfo(int index, UINT id, UINT style, int width);
    // Puts control over the button (slot) of id: it is centred in it and shrunk to fit, and goes
    // where the button goes.
    void SetCtrlInfo(UINT id, QWidget* control);
    QWidget* GetCtrl(UINT id) const;
    // Hides or shows the button (or slot) of id with its control.
    void HideButton(UINT id, BOOL hide);
    int CommandToIndex(UINT id) const;
    int GetButtonCount() const;
    QAction* GetButtonAction(int index) const;
    QAction* CommandAction(UINT id) const;
    // The images of one list, one per button that is not a separator.
    const std::vector<QPixmap>& GetImageList(EImageList list) const { return m_lists[list]; }

    // Docks next to other (its right or below it), on the side other is docked at.
    void DockAtLeftOf(QToolBar* other);
    void SetDisableClose(BOOL disable) { m_bDisableClose = disable != FALSE; }
    BOOL GetDisableClose() const { return m_bDisableClose ? TRUE : FALSE; }

    // The image rules, on their own: whether a bitmap counts as 24-bit (what Qt reads such a
    // file as), and the bitmap with its background replaced by face and, when asked, each other
    // pixel grey ((30 R + 59 G + 11 B) / 100). Other bitmaps come back unchanged.
    static bool IsTrueColour24(const QImage& bitmap);
    static QImage ProcessImage(const QImage& bitmap, COLORREF face, bool grey);
    // bitmap cut into count images side by side (its width divided by count).
    static std::vector<QPixmap> SliceImages(const QImage& bitmap, int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QImage LoadBitmap(UINT id) const;
    void ApplyImages();
    QMainWindow* MainWindow() const;

    std::vector<QPixmap> m_lists[3];
    int m_nImageCount = 0;                  // buttons of the last button list that are not separators
    QImage m_bitmaps[3];                    // normal, disabled, hot as loaded
    std::map<UINT, QPointer<QWidget>> m_controls;
    bool m_bDisableClose = false;
};
