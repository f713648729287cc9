/*
 * Builds and runs the controls that edit a two-colour HSV table, with m_settings as the one state
 * they show. A change comes from a field that is left, a radio, the wheel, the value marker or a
 * setter; it goes into m_settings, and the fields, strip, wheel, value bar and marker are then
 * refreshed from there. The fields exist from the constructor on, the windows only after
 * CreateEditorWindows, so the refreshing code checks those for null. Field and radio edits end in
 * Publish, while the setters refresh without it, so colours set from outside are not sent back.
 */
#include "orvane/image/HSVEditorBase.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QButtonGroup>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/image/ColorDataExchange.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace hsveditorbase {

// A number field that tells its editor when the focus enters and leaves it.
class CNumberField : public QLineEdit {
public:
    CNumberField(QWidget* parent, std::function<void()> entered, std::function<void()> left)
        : QLineEdit(parent), m_entered(std::move(entered)), m_left(std::move(left))
    {
    }
    // The editor is going: focus changes while the widgets go with it reach nobody.
    void Detach()
    {
        m_entered = nullptr;
        m_left = nullptr;
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        if (m_entered && IsUsersMove(*event))
            m_entered();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // The base class finishes its own focus handling first; the callback may show a message or
        // rewrite this field's text.
        QLineEdit::focusOutEvent(event);
        if (m_left && IsUsersMove(*event))
            m_left();
    }

private:
    // The window losing or regaining activation (a message box over it) or the field's own menu
    // is no move to another control: a refused entry would otherwise show its message again
    // under the message box that took the focus.
    static bool IsUsersMove(const QFocusEvent& event)
    {
        return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
    }


private:
    std::function<void()> m_entered;
    std::function<void()> m_left;
};

// The layout of the controls: the wheel at the top left, the value bar and the strip beside it,
// the fields below.
constexpr QRect kWheelRect(10, 10, CHSVWnd::kSkinSize, CHSVWnd::kSkinSize);
// The value marker goes at x 221 (205 + 16), so the 24 pixels up to the strip at 245 are its room.
constexpr QRect kValueBarRect(205, 10, 16, 180);
constexpr QRect kStripRect(245, 10, 24, 180);
constexpr int kFieldTop = 214;
constexpr int kRowHeight = 28;
constexpr int kFieldWidth = 62;

void SetControlId(QWidget& widget, int id)
{
    SetControlId(&widget, id);
}

}  // namespace hsveditorbase

CHSVEditorBase::CHSVEditorBase(QWidget& host, CWnd& wnd, EEditor editor, int tableSource, int wheelKind)
    : m_settings(editor), m_host(host), m_wnd(wnd), m_nTableSource(tableSource), m_nWheelKind(wheelKind)
{
    using namespace hsveditorbase;
    const int startValueId = GetStartValueId();
    m_fields = {
        {kStartHueId, 1, 'h'}, {kStartSatId, 1, 's'}, {startValueId, 1, 'v'},
        {kEndHueId, 2, 'h'},   {kEndSatId, 2, 's'},   {kEndValueId, 2, 'v'},
    };

    // The placeholders stay hidden; CreateEditorWindows takes only their geometry for the real
    // windows.
    const auto place = [&](const QRect& rect, int id) {
        auto* placeholder = new QWidget(&host);
        placeholder->setGeometry(rect);
        SetControlId(*placeholder, id);
        placeholder->hide();
        return placeholder;
    };
    m_pWheelPlace = place(kWheelRect, kWheelPlaceId);
    m_pValueBarPlace = place(kValueBarRect, kValueBarPlaceId);
    m_pStripPlace = place(kStripRect, kStripPlaceId);

    const auto label = [&](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromLatin1(text), &host);
        l->setGeometry(x, y, kFieldWidth + 8, 20);
    };
    label("Hue", 60, kFieldTop - 20);
    label("Saturation", 60 + kFieldWidth + 4, kFieldTop - 20);
    label("Value", 60 + 2 * (kFieldWidth + 4), kFieldTop - 20);
    label("Start", 10, kFieldTop + 2);
    label("End", 10, kFieldTop + kRowHeight + 2);
    label("Colours", 10, kFieldTop + 2 * kRowHeight + 2);

    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const int id = m_fields[i].id;
        auto* edit = new CNumberField(&host, [this, id] { OnFieldEntered(id); }, [this, id] { OnFieldLeft(id); });
        // Index to grid: field 4, the end saturation, gives column 1 and row 1, so x 126 and y
        // 242, under its heading at x 126.
        const int column = static_cast<int>(i % 3);
        const int row = static_cast<int>(i / 3);
        edit->setGeometry(60 + column * (kFieldWidth + 4), kFieldTop + row * kRowHeight, kFieldWidth, 22);
        SetControlId(*edit, id);
        m_edits.push_back(edit);
    }
    // Entering the number of colours does nothing, as it belongs to neither end and the value bar
    // has nothing to switch to.
    m_pColors = new CNumberField(&host, [] {}, [this] { OnFieldLeft(kColorsId); });
    m_pColors->setGeometry(60, kFieldTop + 2 * kRowHeight, kFieldWidth, 22);
    SetControlId(*m_pColors, kColorsId);

    m_pAnticlockwise = new QRadioButton(QStringLiteral("Anticlockwise"), &host);
    m_pClockwise = new QRadioButton(QStringLiteral("Clockwise"), &host);
    m_pAnticlockwise->setGeometry(60 + kFieldWidth + 4, kFieldTop + 2 * kRowHeight, 110, 22);
    m_pClockwise->setGeometry(60 + kFieldWidth + 118, kFieldTop + 2 * kRowHeight, 90, 22);
    SetControlId(*m_pAnticlockwise, kAnticlockwiseId);
    SetControlId(*m_pClockwise, kClockwiseId);
    // The group makes the two radios exclude each other whatever other radio buttons the host has.
    auto* group = new QButtonGroup(&host);
    group->addButton(m_pAnticlockwise);
    group->addButton(m_pClockwise);
    // Only a user's click: setting the radios from the settings must not recompute.
    QObject::connect(m_pAnticlockwise, &QRadioButton::clicked, &host, [this] { OnDirection(1); });
    QObject::connect(m_pClockwise, &QRadioButton::clicked, &host, [this] { OnDirection(0); });

    // Comes last, because it writes to all the fields and both radios.
    UpdateData(false);
}

CHSVEditorBase::~CHSVEditorBase()
{
    // This runs before the host's widget part is destroyed, so the fields are still alive. The
    // cast holds because the constructor puts only CNumberField objects into m_edits and
    // m_pColors.
    for (QLineEdit* edit : m_edits)
        static_cast<hsveditorbase::CNumberField*>(edit)->Detach();
    static_cast<hsveditorbase::CNumberField*>(m_pColors)->Detach();
    // The wheel is a child of the host and outlives this object, so it must not keep a pointer to
    // it.
    if (m_pWheel != nullptr)
        m_pWheel->SetOwner(nullptr);
}

int CHSVEditorBase::GetStartValueId() const
{
    return m_settings.GetEditor() == EEditor::Dialog ? kDialogStartValueId : kPageStartValueId;
}

QWidget* CHSVEditorBase::GetDlgItem(int id) const
{
    // The first child with a matching id wins. Ask only for ids other than 0, since a child
    // without the property reads as 0.
    for (QWidget* w : m_host.findChildren<QWidget*>()) {
        if (w->property("controlId").toInt() == id)
            return w;
    }
    return nullptr;
}

QLineEdit* CHSVEditorBase::GetField(int id) const
{
    if (id == kColorsId)
        return m_pColors;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].id == id)
            return m_edits[i];
    }
    return nullptr;
}

const CHSVEditorBase::SField* CHSVEditorBase::FindField(int id) const
{
    // The number-of-colours field is not in the list and gives null here, so OnFieldLeft deals
    // with it before calling.
    const auto it = std::find_if(m_fields.begin(), m_fields.end(), [id](const SField& f) { return f.id == id; });
    return it != m_fields.end() ? &*it : nullptr;
}

float& CHSVEditorBase::Component(tagsHSVColor& colour, char component)
{
    if (component == 'h')
        return colour.fHue;
    return component == 's' ? colour.fSaturation : colour.fValue;
}

void CHSVEditorBase::GetWheelHueSat(int end, double& hue, double& saturation) const
{
    const tagsHSVColor& c = end == 2 ? m_settings.m_end : m_settings.m_start;
    hue = c.fHue;
    saturation = c.fSaturation;
}

const RGBQUAD* CHSVEditorBase::GetOwnerColorTable(int source, int& count) const
{
    // A strip asking for another source gets null and a count of 0, not this editor's colours.
    if (source != m_nTableSource) {
        count = 0;
        return nullptr;
    }
    count = m_settings.m_table.GetColorTableEntries();
    return m_settings.m_table.GetColorTable();
}

int CHSVEditorBase::GetColorTable(std::vector<RGBQUAD>& table) const
{
    const int count = m_settings.m_table.GetColorTableEntries();
    const RGBQUAD* entries = m_settings.m_table.GetColorTable();
    if (entries == nullptr || count <= 0) {
        table.clear();
        return 0;
    }
    table.assign(entries, entries + count);
    return count;
}

bool CHSVEditorBase::ReadColourField(const SField& field, float& value) const
{
    QLineEdit& edit = *GetField(field.id);
    double number = 0.0;
    if (!_TextFloatFormat(&m_wnd, edit, true, number, CHSVEditorSettings::kPrecision))
        return false;
    const double max = field.component == 'h' ? CHSVEditorSettings::kMaxHue : 1.0;
    // Written so that NaN, which the number reader takes, fails it too.
    if (!(number >= 0.0 && number <= max))
        return _FailMinMaxReal(&m_wnd, 0.0, max, CHSVEditorSettings::kPrecision);
    value = static_cast<float>(number);
    return true;
}

bool CHSVEditorBase::ReadColours(int& colours) const
{
    const std::wstring text = m_pColors->text().left(64).toStdWString();
    int number = 0;
    wchar_t trailing = 0;
    // Exactly one conversion must succeed: "12" gives 1, while "12x" and "12.5" also fill trailing
    // and give 2, and an empty field gives no number, so those three are refused.
    if (platform::Scan(text.c_str(), L" %d %c", &number, &trailing) != 1) {
        GetUserDialogs().MessageBox(&m_wnd, CLoadString(kInvalidIntegerStringId).GetResourceString(), L"Lumo",
                                    MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (number < m_settings.GetMinColors() || number > CHSVEditorSettings::kMaxColors)
        return _FailMinMaxWithFormat(&m_wnd, m_settings.GetMinColors(), CHSVEditorSettings::kMaxColors);
    colours = number;
    return true;
}

void CHSVEditorBase::ShowField(const SField& field)
{
    tagsHSVColor& c = field.end == 2 ? m_settings.m_end : m_settings.m_start;
    // A double copy, because the formatter takes a double by reference and the setting is a float.
    double value = Component(c, field.component);
    _TextFloatFormat(&m_wnd, *GetField(field.id), false, value, CHSVEditorSettings::kPrecision);
}

void CHSVEditorBase::ShowColours()
{
    const QString text = QString::number(m_settings.m_nColors);
    // setText moves the cursor to the end and clears the undo history, so an unchanged text is
    // left alone.
    if (m_pColors->text() != text)
        m_pColors->setText(text);
}

bool CHSVEditorBase::UpdateData(bool save)
{
    if (!save) {
        for (const SField& f : m_fields)
            ShowField(f);
        ShowColours();
        m_pAnticlockwise->setChecked(m_settings.m_nDirection != 0);
        m_pClockwise->setChecked(m_settings.m_nDirection == 0);
        return true;
    }
    // The fields are read into copies, and m_settings is written only once all seven have passed.
    // A refused end value therefore leaves a new start hue unapplied as well.
    tagsHSVColor start = m_settings.m_start;
    tagsHSVColor end = m_settings.m_end;
    for (const SField& f : m_fields) {
        if (!ReadColourField(f, Component(f.end == 2 ? end : start, f.component)))
            return false;
    }
    int colours = 0;
    if (!ReadColours(colours))
        return false;
    m_settings.m_start = start;
    m_settings.m_end = end;
    m_settings.m_nColors = colours;
    m_settings.m_nDirection = m_pClockwise->isChecked() ? 0 : 1;
    return true;
}

bool CHSVEditorBase::CreateEditorWindows()
{
    m_pStrip = new CColorTableWnd(&m_host, m_nTableSource);
    m_pStrip->setGeometry(m_pStripPlace->geometry());
    m_pStrip->show();

    m_pWheel = new CHSVWnd(&m_host, m_nWheelKind);
    // The owner is set before Create, so that anything the wheel asks while it is being made is
    // answered by this editor.
    m_pWheel->SetOwner(this);
    // On failure the strip and the wheel object remain, but the value bar and marker stay null,
    // which the functions below allow for.
    if (!m_pWheel->Create(m_pWheelPlace->geometry().topLeft()))
        return false;

    m_rcValueBar = m_pValueBarPlace->geometry();
    m_pValWnd = new CVALWnd(&m_host);
    m_pValWnd->setGeometry(m_rcValueBar);
    m_pValWnd->SetHueSat(m_settings.m_start.fHue, m_settings.m_start.fSaturation);
    m_pValWnd->SetEnd(CVALWnd::kStart);
    m_pValWnd->show();

    m_pValueMarker = new CMarkerWnd(&m_host);
    m_pValueMarker->LoadMarkerBitmap(kValueMarkerBitmapId);
    m_pValueMarker->show();
    m_pValueMarker->raise();
    MoveValueMarker();
    return true;
}

void CHSVEditorBase::MoveValueMarker()
{
    if (m_pValueMarker == nullptr || m_pValWnd == nullptr)
        return;
    // The lower edge is top plus height, here 10 + 180 = 190; QRect::bottom() would give 189.
    const int top = m_settings.ValueMarkerTop(m_pValWnd->GetEnd(), m_rcValueBar.top(), m_rcValueBar.top() + m_rcValueBar.height());
    m_pValueMarker->move(m_rcValueBar.left() + m_rcValueBar.width(), top);
}

void CHSVEditorBase::RepaintWindows()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_pValWnd, m_pValueMarker, m_pStrip}) {
        if (w != nullptr)
            w->update();
    }
}

void CHSVEditorBase::RefreshEditor()
{
    ComputeColorTable();
    UpdateData(false);
    if (m_pWheel != nullptr) {
        m_pWheel->SetStartMarkerPos();
        m_pWheel->SetEndMarkerPos();
        m_pWheel->DrawXORCurve();
    }
    if (m_pValWnd != nullptr) {
        // The bar keeps showing the end it showed before, unlike UpdateHueSat, which switches it
        // to the end that changed.
        const tagsHSVColor& c = m_pValWnd->GetEnd() == CVALWnd::kEnd ? m_settings.m_end : m_settings.m_start;
        m_pValWnd->SetHueSat(c.fHue, c.fSaturation);
    }
    MoveValueMarker();
    RepaintWindows();
}

void CHSVEditorBase::UpdateHueSat(double hue, double saturation, int end)
{
    m_settings.UpdateHueSat(hue, saturation, end);
    UpdateData(false);
    if (m_pWheel != nullptr)
        m_pWheel->DrawXORCurve();
    if (m_pValWnd != nullptr) {
        m_pValWnd->SetHueSat(hue, saturation);
        // The callers count the ends as 1 and 2, while the value bar has its own constants. It
        // must be switched before MoveValueMarker, which asks it for the end shown.
        m_pValWnd->SetEnd(end == 2 ? CVALWnd::kEnd : CVALWnd::kStart);
    }
    MoveValueMarker();
    RepaintWindows();
}

tagsHSVColor CHSVEditorBase::InRange(const tagsHSVColor& colour)
{
    // std::clamp would let NaN through, so a number that is not finite becomes 0 before it.
    const auto clamp = [](float value, float max) { return std::isfinite(value) ? std::clamp(value, 0.0f, max) : 0.0f; };
    // A hue is an angle: 370 degrees is 10.
    float hue = std::isfinite(colour.fHue) ? std::fmod(colour.fHue, 360.0f) : 0.0f;
    // fmod keeps the sign: -30 stays -30 and becomes 330 here. A tiny negative hue can round to
    // 360 in this addition, which the clamp then cuts to kMaxHue.
    if (hue < 0.0f)
        hue += 360.0f;
    return {clamp(hue, static_cast<float>(CHSVEditorSettings::kMaxHue)), clamp(colour.fSaturation, 1.0f),
            clamp(colour.fValue, 1.0f)};
}

int CHSVEditorBase::ColoursInRange(int colours) const
{
    // With the page's minimum of 8, a request for 3 gives 8; the dialog goes down to 1.
    return std::clamp(colours, m_settings.GetMinColors(), CHSVEditorSettings::kMaxColors);
}

std::vector<SHelpTopic> CHSVEditorBase::HelpTopics() const
{
    std::vector<SHelpTopic> topics;
    for (const SField& f : m_fields)
        topics.push_back({f.id, static_cast<DWORD>(f.id)});
    for (const int id : {kColorsId, kAnticlockwiseId, kClockwiseId})
        topics.push_back({id, static_cast<DWORD>(id)});
    return topics;
}

void CHSVEditorBase::SetStartHSV(const tagsHSVColor& colour)
{
    m_settings.m_start = InRange(colour);
    RefreshEditor();
}

void CHSVEditorBase::SetEndHSV(const tagsHSVColor& colour)
{
    m_settings.m_end = InRange(colour);
    RefreshEditor();
}

void CHSVEditorBase::SetDirection(int direction)
{
    m_settings.m_nDirection = direction != 0 ? 1 : 0;
    RefreshEditor();
}

void CHSVEditorBase::SetNoOfColors(int colours)
{
    m_settings.m_nColors = ColoursInRange(colours);
    RefreshEditor();
}

// Qt takes the focus from the old field before giving it to the new one. Going from start hue to
// end hue, OnFieldLeft first applies the start colour, and then this switches the bar to the end.
void CHSVEditorBase::OnFieldEntered(int id)
{
    const SField* field = FindField(id);
    if (field == nullptr)
        return;
    if (field->end == 1)
        UpdateStartValWnd();
    else
        UpdateEndValWnd();
}

void CHSVEditorBase::OnFieldLeft(int id)
{
    if (id == kColorsId) {
        int colours = 0;
        if (!ReadColours(colours)) {
            ShowColours();
            return;
        }
        if (colours == m_settings.m_nColors)
            return;
        m_settings.m_nColors = colours;
        ShowNewTable();
        return;
    }
    const SField* field = FindField(id);
    if (field == nullptr)
        return;
    float value = 0.0f;
    if (!ReadColourField(*field, value)) {
        ShowField(*field);
        return;
    }
    tagsHSVColor& c = field->end == 2 ? m_settings.m_end : m_settings.m_start;
    float& stored = Component(c, field->component);
    // The wheel is given hue and saturation only, so a new value does not move its markers;
    // UpdateHueSat is called with the unchanged pair for the rest of its refresh.
    if (field->component == 'v') {
        stored = value;
        UpdateHueSat(c.fHue, c.fSaturation, field->end);
        Publish();
        return;
    }
    if (value == stored)
        return;
    stored = value;
    // The new number is stored first, because the wheel reads its colours back through
    // GetWheelHueSat. UpdateHueSat does not place the markers, so it is done here.
    if (m_pWheel != nullptr) {
        m_pWheel->SetStartMarkerPos();
        m_pWheel->SetEndMarkerPos();
    }
    UpdateHueSat(c.fHue, c.fSaturation, field->end);
    Publish();
}

void CHSVEditorBase::OnDirection(int direction)
{
    m_settings.m_nDirection = direction != 0 ? 1 : 0;
    ShowNewTable();
}

void CHSVEditorBase::ShowNewTable()
{
    // The later update() only schedules the painting; by then the strip must find the new table.
    // The value bar and marker are left alone, as neither colour changed.
    ComputeColorTable();
    if (m_pStrip != nullptr)
        m_pStrip->update();
    if (m_pWheel != nullptr)
        m_pWheel->DrawXORCurve();
    Publish();
}

void CHSVEditorBase::UpdateStartValWnd()
{
    if (m_pValWnd != nullptr) {
        m_pValWnd->SetHueSat(m_settings.m_start.fHue, m_settings.m_start.fSaturation);
        m_pValWnd->SetEnd(CVALWnd::kStart);
    }
    MoveValueMarker();
    RepaintWindows();
    Publish();
}

void CHSVEditorBase::UpdateEndValWnd()
{
    if (m_pValWnd != nullptr) {
        m_pValWnd->SetHueSat(m_settings.m_end.fHue, m_settings.m_end.fSaturation);
        m_pValWnd->SetEnd(CVALWnd::kEnd);
    }
    MoveValueMarker();
    RepaintWindows();
    Publish();
}

bool CHSVEditorBase::OnValueMarkerPress(const QPoint& point)
{
    if (m_pValueMarker == nullptr || !m_pValueMarker->geometry().contains(point))
        return false;
    m_bDraggingValue = true;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // window.
    m_wnd.SetCapture();
    return true;
}

void CHSVEditorBase::SetValueFromMarker()
{
    // The value comes from where the marker stands, not from the mouse, so the marker must be
    // moved first. It goes to the colour the value bar shows.
    const int end = m_pValWnd != nullptr ? m_pValWnd->GetEnd() : CVALWnd::kStart;
    m_settings.SetValueFromMarker(end, m_pValueMarker->y(), m_rcValueBar.top(), m_rcValueBar.height());
    UpdateData(false);
    if (m_pStrip != nullptr)
        m_pStrip->update();
}

bool CHSVEditorBase::OnValueMarkerMove(const QPoint& point, bool leftButtonDown)
{
    if (!m_bDraggingValue)
        return false;
    if (!leftButtonDown) {
        // The release went elsewhere: the drag is over, the value as it was.
        m_bDraggingValue = false;
        m_wnd.ReleaseCapture();
        return true;
    }
    const int half = CMarkerWnd::kSize / 2;
    const int barTop = m_rcValueBar.top();
    const int barBottom = barTop + m_rcValueBar.height();
    // In the dialog a drag moves only the marker, and the value is set on release. With the bar
    // from 10 to 190, pointer positions 11 to 189 move it; others leave it where it is.
    if (m_settings.GetEditor() == EEditor::Dialog) {
        const int top = point.y() - half;
        if (barTop - half < top && top < barBottom - half)
            m_pValueMarker->move(m_pValueMarker->x(), top);
        return true;
    }
    // The page clamps instead, so y 250 puts the marker's middle at 190, and it applies and
    // publishes each step.
    m_pValueMarker->move(m_pValueMarker->x(), std::clamp(point.y(), barTop, barBottom) - half);
    SetValueFromMarker();
    Publish();
    return true;
}

bool CHSVEditorBase::OnValueMarkerRelease(const QPoint& point)
{
    if (!m_bDraggingValue)
        return false;
    if (m_settings.GetEditor() == EEditor::Page) {
        // The drag flag must still be set here, or OnValueMarkerMove would return at once and lose
        // the final position.
        OnValueMarkerMove(point, true);
    } else {
        SetValueFromMarker();
    }
    m_bDraggingValue = false;
    m_wnd.ReleaseCapture();
    return true;
}

bool CHSVEditorBase::OnHostMousePress(const QMouseEvent& event)
{
    // The value marker hands its presses on in screen points.
    return event.button() == Qt::LeftButton && OnValueMarkerPress(m_host.mapFromGlobal(event.globalPosition().toPoint()));
}

bool CHSVEditorBase::OnHostMouseMove(const QMouseEvent& event)
{
    // This asks buttons() rather than button(): a move event carries no single button, and the
    // held state shows a release that was missed.
    return OnValueMarkerMove(m_host.mapFromGlobal(event.globalPosition().toPoint()), (event.buttons() & Qt::LeftButton) != 0);
}

bool CHSVEditorBase::OnHostMouseRelease(const QMouseEvent& event)
{
    return event.button() == Qt::LeftButton && OnValueMarkerRelease(m_host.mapFromGlobal(event.globalPosition().toPoint()));
}
