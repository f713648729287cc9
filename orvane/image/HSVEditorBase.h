#pragma once
// What the stand-alone HSV dialog and the colour-wheel page have in common: the number fields of
// the two colours, the direction radios and the number of colours, the wheel, the value bar with
// its marker and the colour strip, and the rules that tie them together. The host (the dialog or
// the page) owns the widgets; it routes its mouse events to the value marker's handlers.

#include <vector>

#include <QPoint>
#include <QRect>

#include "orvane/foundation/Help.h"
#include "orvane/image/ColorTableWnd.h"
#include "orvane/image/HSVEditorSettings.h"
#include "orvane/image/HSVWnd.h"
#include "platform/WinTypes.h"

class CWnd;
class QLineEdit;
class QMouseEvent;
class QRadioButton;
class QWidget;

class CHSVEditorBase : public IHSVWheelOwner, public IColorTableOwner {
public:
    using EEditor = CHSVEditorSettings::EEditor;

    // Control ids of the fields, the radios and the placeholders of the wheel, strip and bar.
    static constexpr int kStartHueId = 8119;
    static constexpr int kStartSatId = 8121;
    static constexpr int kDialogStartValueId = 8125;
    static constexpr int kPageStartValueId = 8067;
    static constexpr int kEndHueId = 8120;
    static constexpr int kEndSatId = 8124;
    static constexpr int kEndValueId = 8131;
    static constexpr int kColorsId = 8070;
    static constexpr int kAnticlockwiseId = 7240;
    static constexpr int kClockwiseId = 7238;
    static constexpr int kWheelPlaceId = 7236;
    static constexpr int kStripPlaceId = 8129;
    static constexpr int kValueBarPlaceId = 7241;
    static constexpr UINT kValueMarkerBitmapId = 6487;
    static constexpr UINT kInvalidIntegerStringId = 61712;

    // host and wnd are the same window (the dialog or the page); tableSource is what the strip
    // asks for (1 the dialog, 3 the page), wheelKind the wheel's owner kind.
    CHSVEditorBase(QWidget& host, CWnd& wnd, EEditor editor, int tableSource, int wheelKind);
    ~CHSVEditorBase() override;
    CHSVEditorBase(const CHSVEditorBase&) = delete;
    CHSVEditorBase& operator=(const CHSVEditorBase&) = delete;

    // The wheel's questions.
    const fotrix::CSpmColorTable& GetWheelColorTable() const override { return m_settings.m_table; }
    void GetWheelHueSat(int end, double& hue, double& saturation) const override;
    // A colour's hue and saturation changed: fields, table, curve, value bar and marker follow.
    void UpdateHueSat(double hue, double saturation, int end) override;
    // The strip's question: the editor's table for its own source.
    const RGBQUAD* GetOwnerColorTable(int source, int& count) const override;

    // The settings to the table, computed when it takes them; the table's answer.
    int ComputeColorTable() { return m_settings.ComputeColorTable(); }

    // save: reads every field and checks its range; at the first that fails its message shows,
    // the settings stay as they were and the result is false. Otherwise shows the settings.
    bool UpdateData(bool save);

    // Setters bring what they are given into the fields' ranges: the editor never holds settings
    // its own fields would refuse.
    tagsHSVColor GetStartHSV() const { return m_settings.m_start; }
    tagsHSVColor GetEndHSV() const { return m_settings.m_end; }
    void SetStartHSV(const tagsHSVColor& colour);
    void SetEndHSV(const tagsHSVColor& colour);
    int GetDirection() const { return m_settings.m_nDirection; }
    void SetDirection(int direction);
    int GetNumOfColors() const { return m_settings.m_nColors; }
    void SetNoOfColors(int colours);
    const fotrix::CSpmColorTable& GetSpmColorTable() const { return m_settings.m_table; }
    // A copy of the table; the number of colours.
    int GetColorTable(std::vector<RGBQUAD>& table) const;
    const CHSVEditorSettings& GetSettings() const { return m_settings; }

    // The field, radio or placeholder of that id; null for another.
    QWidget* GetDlgItem(int id) const;
    QLineEdit* GetField(int id) const;
    int GetStartValueId() const;

    // The windows made by CreateEditorWindows; null before.
    CHSVWnd* GetWheel() const { return m_pWheel; }
    CVALWnd* GetValWnd() const { return m_pValWnd; }
    CColorTableWnd* GetColorStrip() const { return m_pStrip; }
    CMarkerWnd* GetValueMarker() const { return m_pValueMarker; }
    // The value bar's rectangle in the host.
    QRect GetValueBarRect() const { return m_rcValueBar; }

    // Focus entering a field: the value bar shows the colour of that field's end.
    void OnFieldEntered(int id);
    // Focus leaving a field: a refused entry shows why and the field shows the old value again;
    // a changed one is applied.
    void OnFieldLeft(int id);
    // A radio: 1 anticlockwise, 0 clockwise.
    void OnDirection(int direction);
    // The value bar shows the start (end) colour; the marker moves to its value.
    void UpdateStartValWnd();
    void UpdateEndValWnd();

    // The host's mouse events, points in host coordinates; each true when it was the value drag's.
    bool OnValueMarkerPress(const QPoint& point);
    bool OnValueMarkerMove(const QPoint& point, bool leftButtonDown);
    bool OnValueMarkerRelease(const QPoint& point);
    // The same for the host's mouse events as Qt hands them in (only the left button's presses and
    // releases count); the host passes on those that were not the drag's.
    bool OnHostMousePress(const QMouseEvent& event);
    bool OnHostMouseMove(const QMouseEvent& event);
    bool OnHostMouseRelease(const QMouseEvent& event);
    bool IsDraggingValue() const { return m_bDraggingValue; }

protected:
    // The settings an undo goes back to.
    struct SUndo {
        tagsHSVColor start;
        tagsHSVColor end;
        int direction = 1;
        int colours = 256;
    };

    // Creates the strip, the wheel, the value bar (showing the start colour) and the value marker
    // in the placeholders' places; false when the wheel cannot be made.
    bool CreateEditorWindows();
    // Shows the settings everywhere after they were set from outside.
    void RefreshEditor();
    // Tell the listeners (the page); the dialog has none.
    virtual void Publish() {}
    // A colour within hue 0..359.9 (taken round the circle) and saturation and value 0..1 (0 for
    // what is no number), and a number of colours within the editor's range.
    static tagsHSVColor InRange(const tagsHSVColor& colour);
    int ColoursInRange(int colours) const;
    // F1 on the fields and radios, topic the control's id; the host adds its own controls.
    std::vector<SHelpTopic> HelpTopics() const;

    CHSVEditorSettings m_settings;

private:
    struct SField {
        int id;
        int end;         // 1 start, 2 end
        char component;  // 'h', 's' or 'v'
    };
    const SField* FindField(int id) const;
    static float& Component(tagsHSVColor& colour, char component);
    // The number in a colour field, range checked; false after showing the message.
    bool ReadColourField(const SField& field, float& value) const;
    bool ReadColours(int& colours) const;
    void ShowField(const SField& field);
    void ShowColours();
    void MoveValueMarker();
    void RepaintWindows();
    void SetValueFromMarker();
    // The table computed again after the direction or the number of colours changed, shown on the
    // strip and the wheel, and published.
    void ShowNewTable();

    QWidget& m_host;
    CWnd& m_wnd;
    int m_nTableSource;
    int m_nWheelKind;
    std::vector<SField> m_fields;
    // Children of the host, owned by the widget tree.
    std::vector<QLineEdit*> m_edits;   // in the order of m_fields
    QLineEdit* m_pColors = nullptr;
    QRadioButton* m_pAnticlockwise = nullptr;
    QRadioButton* m_pClockwise = nullptr;
    QWidget* m_pWheelPlace = nullptr;
    QWidget* m_pStripPlace = nullptr;
    QWidget* m_pValueBarPlace = nullptr;
    CHSVWnd* m_pWheel = nullptr;
    CVALWnd* m_pValWnd = nullptr;
    CColorTableWnd* m_pStrip = nullptr;
    CMarkerWnd* m_pValueMarker = nullptr;
    QRect m_rcValueBar;
    bool m_bDraggingValue = false;
};
