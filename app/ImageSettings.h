#pragma once
// The image-settings panel of the scan page: the contrast record of the scan-area window's live
// image (pre-processing, colour-map mode, Z limits, light shading) and its colour scale of 1 to
// 15 divisions, each with its own colours and gamma curve, drawn over the image's histogram. The
// division rules are the colour mapping page's (colormapping), so both pages behave alike; the
// division model and its hit test are plain classes beneath the widget. The curve area is composed
// in an off-screen bitmap and redrawn through one posted message however often it is invalidated.
//
// Threads: the user-interface thread only. The callbacks are called on it.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/image/ColorInfo2.h"
#include "orvane/image/ColorMappingPage.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"
#include "zam/TWin.h"

class CKyvPage;
class CTXmlReader;
class CTXmlWriter;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace App {

// Where the parts of the curve panel lie: its client rectangle inset by 1, the histogram down to
// y 157, the scale bar 167..187, the adjust strip 197..222.
struct SImageSettingsGeometry {
    static constexpr int kHistogramBottom = 157;
    static constexpr int kScaleTop = 167;
    static constexpr int kScaleBottom = 187;
    static constexpr int kStripTop = 197;
    static constexpr int kStripBottom = 222;
    static constexpr int kPanelHeight = kStripBottom + 2;
    static constexpr int kEdge = 2;        // the sunken edge inside histogram and scale bar
    static constexpr int kTolerance = 3;   // pixels either side of an edge that still hit it

    explicit SImageSettingsGeometry(int nPanelWidth = 304);
    // Division pixels across the scale bar (w).
    int ScaleWidth() const { return std::max(rcScale.width() - 4, 1); }
    // Pixel x of the panel in division pixels, and as a fraction of the scale (p).
    int DivisionPixel(int x) const { return x - rcScale.left() - kEdge; }
    float Position(int x) const { return static_cast<float>(DivisionPixel(x)) / static_cast<float>(ScaleWidth()); }
    // The bands between histogram and scale bar and between scale bar and adjust strip.
    static bool InGapBand(int y);

    QRect rcClient;
    QRect rcHistogram;
    QRect rcScale;
    QRect rcStrip;
};

// The colour scale's divisions: always 1 to 15, one of them current; every edit goes through the
// colour mapping rules and changes nothing when they refuse it.
class CImageSettingsDivisions {
public:
    enum class EHit { None, StartEdge, EndEdge, Inside };
    struct SHit {
        int nIndex = -1;
        EHit eHit = EHit::None;
    };

    CImageSettingsDivisions();

    // Up to 15 copied, ranges put inside 0..1; an empty list gives one division of fallback's
    // colours over the whole scale. The first becomes current.
    void SetList(const std::vector<SColorInfo>& list, const SColorInfo& fallback);
    const std::vector<SColorInfo>& GetList() const { return m_divisions; }
    int Count() const { return static_cast<int>(m_divisions.size()); }
    int GetCurrent() const { return m_nCurrent; }
    const SColorInfo& Current() const { return m_divisions[static_cast<std::size_t>(m_nCurrent)]; }
    bool Select(int nIndex);
    bool CanAdd() const { return Count() < colormapping::kMaxDivisions; }
    bool CanRemove() const { return Count() > 1; }

    // The pixels of division i on a scale w pixels wide.
    colormapping::SPixelRange PixelRange(int nIndex, int nScaleWidth) const;
    // Which division and which part of it pixel x (division pixels) hits; the current one first.
    SHit HitTest(int x, int nScaleWidth) const;
    // Whether pixel x lies in no division (where a new one could go).
    bool IsFree(int x, int nScaleWidth) const;

    // A new division of colours' colours over the gap holding pixel x, default transform, made
    // current; false for no gap, a gap of the minimum width or less, or 15 divisions.
    bool AddAt(int x, int nScaleWidth, const SColorInfo& colours);
    // The current one goes; the one before it (or the first) becomes current.
    bool Remove();
    // The current division takes colours' colours and count; range and transform stay.
    bool Replace(const SColorInfo& colours);
    bool MoveEdge(bool bStartEdge, float fPosition, bool bPush);
    bool Pan(float fShift, bool bPush);

    // The current division's transform: mapping 0 "Linear", 1 "Gamma", 2 "Double Gamma".
    bool SetMappingMode(int nMode);
    bool SetInvert(bool bInvert);
    // Stores the gamma of the slider position for the current mapping mode; nothing for Linear.
    bool SetGammaPosition(int nPosition);
    // The slider position the current division shows: 5 for Linear.
    int GammaPosition() const;
    static double GammaFromPosition(int nPosition);
    static int PositionFromGamma(double dGamma);

private:
    std::vector<SColorInfo> m_divisions;
    int m_nCurrent = 0;
};

// The panel's own record: bitmaps, rectangles, colours, divisions, contrast, unit and region.
struct SImageSettings {
    QImage bmpComposite;   // the curve area as shown
    QImage bmpHistogram;
    SImageSettingsGeometry geometry;
    QRect rcPreview;
    SColorInfo2 colorInfo;
    CImageSettingsDivisions divisions;
    tagSContrast contrast;
    std::wstring strZUnit;
    tagRECT_SIZE region{};   // width and height 0: the whole page
};

class ImageSettings : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    static constexpr UINT WM_REPAINT_CURVES = 0x0400 + 100;   // 1124
    // What needs rebuilding (update) and redrawing (invalid).
    static constexpr int kUpdateScaleColours = 1;
    static constexpr int kUpdatePreviewColours = 2;
    static constexpr int kUpdateStrip = 4;
    static constexpr int kUpdateGamma = 8;
    static constexpr int kInvalidPreview = 1;
    static constexpr int kInvalidHistogram = 2;
    static constexpr int kInvalidScale = 4;
    static constexpr int kInvalidStrip = 8;
    static constexpr int kInvalidAll = 15;
    enum class EMouse { None, Adding, Panning, Dragging };
    static constexpr const wchar_t* kElement = L"ImageSettings";
    static constexpr const wchar_t* kListElement = L"ColorInfoList";
    static constexpr int kLightShade = 3;
    static constexpr COLORREF kBackColour = RGB(230, 230, 230);
    static constexpr COLORREF kBlankHistogram = RGB(125, 125, 125);
    static constexpr COLORREF kCurrentColour = RGB(255, 255, 0);

    using GetContrastHandler = std::function<void(tagSContrast&)>;
    using ContrastChangedHandler = std::function<void(const tagSContrast&)>;
    using ColorScaleChangedHandler = std::function<void(const std::vector<SColorInfo>&)>;
    using AutoScaleChangedHandler = std::function<void(int)>;

    explicit ImageSettings(QWidget* pParent = nullptr);
    ~ImageSettings() override;
    ImageSettings(const ImageSettings&) = delete;
    ImageSettings& operator=(const ImageSettings&) = delete;

    GetContrastHandler GetContrastDG;
    ContrastChangedHandler ContrastChangedDG;
    ColorScaleChangedHandler ColorScaleChangedDG;
    AutoScaleChangedHandler AutoScaleChangedDG;

    // The page (borrowed: the window calls again for every new image), its plot data and the
    // region; recomputes the histogram.
    void SetPage(CKyvPage* pPage, const std::vector<uint16_t>* pPlotData, const tagRECT_SIZE* pRegion);
    void SetContrast(const tagSContrast& contrast);
    const tagSContrast& GetContrast() const { return m_settings.contrast; }
    void SetClutParams(const std::vector<SColorInfo>& list);
    const std::vector<SColorInfo>& GetColorList() const { return m_settings.divisions.GetList(); }
    const CImageSettingsDivisions& Divisions() const { return m_settings.divisions; }
    const SImageSettingsGeometry& Geometry() const { return m_settings.geometry; }

    void Write(CTXmlWriter& writer);
    // The reader stands on "ImageSettings"; it stands there again afterwards.
    void Read(CTXmlReader& reader);

    // Marks parts for redrawing; the first mark since the last redraw posts the message.
    void Invalidate(int nInvalid, int nUpdate = 0);
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The redraw the message does, at once.
    void RepaintCurves();

    // --- what the tests look at ---
    QLabel* GetCurvePanel() const { return m_pCurvePanel; }
    QLabel* GetPreview() const { return m_pPreview; }
    const QImage& GetComposite() const { return m_settings.bmpComposite; }
    int GetPostedRepaints() const { return m_nPostedRepaints; }
    int GetInvalidFlags() const { return m_nInvalid; }
    EMouse GetMouseState() const { return m_eMouse; }
    QComboBox* GetDataModeCombo() const { return m_pDataMode; }
    QCheckBox* GetScanSmoothingCheck() const { return m_pScanSmoothing; }
    QComboBox* GetSmoothModeCombo() const { return m_pSmoothMode; }
    QComboBox* GetMapModeCombo() const { return m_pMapMode; }
    QCheckBox* GetLightShadedCheck() const { return m_pLightShaded; }
    QSlider* GetLightTiltBar() const { return m_pLightTilt; }
    QSpinBox* GetLightTiltEdit() const { return m_pLightTiltEdit; }
    QSlider* GetLightRotateBar() const { return m_pLightRotate; }
    QSpinBox* GetLightRotateEdit() const { return m_pLightRotateEdit; }
    QComboBox* GetZRefModeCombo() const { return m_pZRefMode; }
    QPushButton* GetZAutoScaleButton() const { return m_pZAutoScale; }
    QDoubleSpinBox* GetHighPassEdit() const { return m_pHighPass; }
    QDoubleSpinBox* GetZExcludeEdit() const { return m_pZExclude; }
    QDoubleSpinBox* GetZIncludeEdit() const { return m_pZInclude; }
    QDoubleSpinBox* GetLowZEdit() const { return m_pLowZ; }
    QDoubleSpinBox* GetHighZEdit() const { return m_pHighZ; }
    QDoubleSpinBox* GetZRefEdit() const { return m_pZRef; }
    QButtonGroup* GetAutoScaleGroup() const { return m_pAutoScale; }
    QComboBox* GetClutCombo() const { return m_pClut; }
    QPushButton* GetAddButton() const { return m_pAdd; }
    QPushButton* GetRemoveButton() const { return m_pRemove; }
    QPushButton* GetReplaceButton() const { return m_pReplace; }
    QComboBox* GetMappingCombo() const { return m_pMapping; }
    QCheckBox* GetInvertCheck() const { return m_pInvert; }
    QSlider* GetGammaBar() const { return m_pGamma; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void BuildControls();
    void FillClutCombo();
    // The controls from the contrast record, without their handlers writing back.
    void ShowContrast();
    void EnableContrastControls();
    void ContrastChanged();
    void DivisionsChanged(int nInvalid);
    void ShowDivision();
    void UpdateDivisionButtons();
    // The colours "Add" and "Replace" take: the colour information for "********", the default
    // table for the last entry, else the preference table.
    SColorInfo ComboColours() const;
    void SetUnit(const std::wstring& strUnit);

    void OnMapMode(int nMode);
    void OnLightShaded(bool bOn);
    void OnZRefMode(int nMode);
    void OnZAutoScale();
    void OnAdd();
    void OnRemove();
    void OnReplace();
    void OnMapping(int nMode);
    void OnInvert(bool bInvert);
    void OnGamma(int nPosition);

    void OnCurvePress(QMouseEvent& event);
    void OnCurveMove(QMouseEvent& event);
    void OnCurveRelease();
    void LeaveAdding();

    void UpdateHistogram();
    void DrawCurves(QPainter& dc) const;
    void DrawScale(QPainter& dc);
    void DrawStrip(QPainter& dc) const;
    void DrawPreview();

    SImageSettings m_settings;
    CKyvPage* m_pPage = nullptr;                        // borrowed for SetPage's call
    const std::vector<uint16_t>* m_pPlotData = nullptr; // likewise
    int m_nClut = 0;
    EMouse m_eMouse = EMouse::None;
    bool m_bStartEdge = false;
    float m_fPanStart = 0.0f;
    int m_nOtherMapMode = 0;   // the map mode before light shade
    int m_nUpdate = kUpdateScaleColours | kUpdatePreviewColours | kUpdateStrip | kUpdateGamma;
    int m_nInvalid = 0;
    int m_nPostedRepaints = 0;
    bool m_bFilling = false;   // controls being set from the record
    std::vector<RGBQUAD> m_scaleColours;
    std::vector<RGBQUAD> m_previewColours;

    QLabel* m_pCurvePanel = nullptr;
    QLabel* m_pPreview = nullptr;
    QComboBox* m_pDataMode = nullptr;
    QCheckBox* m_pScanSmoothing = nullptr;
    QComboBox* m_pSmoothMode = nullptr;
    QComboBox* m_pMapMode = nullptr;
    QCheckBox* m_pLightShaded = nullptr;
    QSlider* m_pLightTilt = nullptr;
    QSpinBox* m_pLightTiltEdit = nullptr;
    QSlider* m_pLightRotate = nullptr;
    QSpinBox* m_pLightRotateEdit = nullptr;
    QComboBox* m_pZRefMode = nullptr;
    QPushButton* m_pZAutoScale = nullptr;
    QDoubleSpinBox* m_pHighPass = nullptr;
    QDoubleSpinBox* m_pZExclude = nullptr;
    QDoubleSpinBox* m_pZInclude = nullptr;
    QDoubleSpinBox* m_pLowZ = nullptr;
    QDoubleSpinBox* m_pHighZ = nullptr;
    QDoubleSpinBox* m_pZRef = nullptr;
    QButtonGroup* m_pAutoScale = nullptr;
    QComboBox* m_pClut = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pReplace = nullptr;
    QComboBox* m_pMapping = nullptr;
    QCheckBox* m_pInvert = nullptr;
    QSlider* m_pGamma = nullptr;
};

}  // namespace App
