#pragma once
// The modal dialog that splits an analysis image's Z range into up to 15 colour scales, each with
// its own colour table: the page's histogram, the boundary markers, the scales as one strip, the
// table chosen in the combo and the image drawn with the working scales. Boundaries are dragged
// (Ctrl pushes the neighbours along), a scale is panned with the right button; Add, Remove and
// Replace wait for a click on the strip, Escape gives the wait up. New makes a named colour
// table. The caller reads the scales after OK. User-interface thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QRect>

#include "orvane/image/ColorTableNameDlg.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CHistoGraphWnd;
class CHistoImageWnd;
class CKyvPage;
class QComboBox;
class QPushButton;

class CMultiColorScaleDlg : public QDialog, public CTWin, public IColorTableNameCheck {
public:
    static constexpr int kClutComboId = 9446;
    static constexpr int kNewId = 9485;
    static constexpr int kAddId = 9443;
    static constexpr int kRemoveId = 9444;
    static constexpr int kReplaceId = 9512;
    static constexpr UINT kScaleCursorId = 8027;   // the program's cursors inside a scale (Qt shapes stand in)
    static constexpr UINT kPanCursorId = 6838;
    static constexpr const wchar_t* kInvalidRangeText = L"Invalid range for CTColor Scales.";

    // What a click on the strip does.
    enum class EMode { Idle, Add, Remove, Replace, MoveEdge, Pan };

    explicit CMultiColorScaleDlg(QWidget* parent = nullptr);
    ~CMultiColorScaleDlg() override;

    // The image whose histogram and picture the dialog shows (not owned; it outlives the dialog)
    // with the window's contrast.
    void SetPage(CKyvPage* page, const tagSContrast& contrast);
    // One scale over the whole range, or a list (at most 15 taken, each brought into 0..1).
    void SetClutParams(const SColorInfo& single);
    void SetClutParams(const std::vector<SColorInfo>& list);
    const std::vector<SColorInfo>& GetClutParams() const { return m_scales; }

    // The buttons' work; Add, Remove and Replace wait for a click on the strip.
    void OnNew();
    void OnAdd();
    void OnRemove();
    void OnReplace();
    // The strip's click while waiting, at pixel x from the strip's inner left; true when it did
    // something.
    bool ClickScaleAt(int x);
    // The colours of the combo's entry.
    SColorInfo ComboColorInfo() const;
    void SetCLUTSelection(int index);
    void FillClutNames();

    EMode GetMode() const { return m_eMode; }
    int GetSelected() const { return m_nSelected; }
    QComboBox* GetCombo() const { return m_pCombo; }
    QPushButton* GetButton(int id) const;
    CHistoGraphWnd* GetHistogramWnd() const { return m_pHistogram; }
    CHistoImageWnd* GetImageWnd() const { return m_pImage; }
    // Areas in the dialog, and the point of a fraction of the range in the strip and the markers.
    static QRect AdjustRect();
    static QRect ScaleRect();
    static QRect PreviewRect();
    static int StripInnerWidth();
    static QPoint StripPoint(float fraction);
    static QPoint MarkerPoint(float fraction, bool startEdge);

    bool IsColorTableNameUnique(const std::wstring& name, bool multiColorScale) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The scale and edge under a marker (10 x 10 at each start and end); nullopt for none.
    struct SEdge {
        int index;
        bool startEdge;
    };
    std::optional<SEdge> MarkerAt(QPoint point) const;
    int ScaleAt(QPoint point) const;
    static float Fraction(int x);
    void StartWaiting(EMode mode);
    void StopWaiting();
    void SelectScale(int index);
    void UpdateButtons();
    // The image again with the working scales; a list the table cannot be made of shows the
    // message and the last good list comes back.
    void DoUpdateTemp();
    static bool IsValidList(const std::vector<SColorInfo>& list);
    void UpdateCursor(QPoint point);
    QImage RenderAdjust() const;
    QImage RenderScale() const;
    QImage RenderPreview() const;

    CKyvPage* m_pPage = nullptr;
    tagSContrast m_contrast;
    SColorInfo m_single;             // the frame's own colours, the "********" entry
    std::vector<SColorInfo> m_scales;
    std::vector<SColorInfo> m_lastGood;
    int m_nSelected = 0;
    EMode m_eMode = EMode::Idle;
    SEdge m_grab{0, true};
    float m_fLastFraction = 0.0f;
    // Children of the dialog.
    QComboBox* m_pCombo = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pReplace = nullptr;
    CHistoGraphWnd* m_pHistogram = nullptr;
    CHistoImageWnd* m_pImage = nullptr;
};
