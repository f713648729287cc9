#pragma once
// The open dialog for session files, with a preview of the picture the selected session file
// carries: a check box switches the preview, the area below it shows the picture scaled to fit,
// centred, in the dialog's face colour around it.

#include <string>

#include <QImage>
#include <QRect>
#include <QSize>

#include "orvane/controls/FileDialogEx.h"

class QCheckBox;
class QPainter;

class COpenSessionDialog : public CFileDialogEx {
public:
    static constexpr WORD kTemplate = 9;
    static constexpr int kPreviewCheck = 1029;
    static constexpr int kPreviewArea = 10258;
    static constexpr int kPanelRule = 10209;   // the line over the panel, as wide as the panel

    explicit COpenSessionDialog(QWidget* parent = nullptr);
    ~COpenSessionDialog() override;

    // The memory picture (10 x 10) and the preview area in the face colour.
    BOOL OnInitDialog() override;
    // The selection became path: its picture when the preview is on, then a repaint.
    void OnFileNameChange(const std::wstring& path);
    // The preview check box was clicked: on shows the current selection again, off clears.
    void OnShowPreview();
    // The panel is now cx wide and cy high.
    void OnSize(int cx, int cy);
    // Paints the preview area; painter draws on control 10258.
    void PaintPreview(QPainter& painter) const;

    // The control of the panel with that id; null when the panel has none.
    QWidget* GetControl(int id) const;
    // The picture drawn into the preview: the last session's picture, or the face colour alone.
    const QImage& GetPreviewPicture() const { return m_picture; }
    // Whether the current selection gave a picture.
    bool HasPreview() const { return m_bHasPicture; }
    // Where the picture goes: control 10258's rectangle in its own coordinates, shrunk by 2 on
    // every side and its top 5 lower still.
    QRect GetPreviewRect() const;
    // The part of area that a picture of that size fills: scaled to fit either way, centred.
    static QRect FitPicture(const QRect& area, const QSize& picture);

    int m_bShowPreview = 1;

private:
    void ClearPicture();

    QWidget* m_pPanel = nullptr;   // children of the dialog
    QCheckBox* m_pPreviewCheck = nullptr;
    QWidget* m_pPreviewArea = nullptr;
    QWidget* m_pRule = nullptr;
    QImage m_picture;              // the memory picture
    bool m_bHasPicture = false;
    std::wstring m_strSelected;    // the selection last reported
};
