/*
 * Adds a preview panel to the file dialog. The constructor builds the panel, connects its signals
 * and then runs OnInitDialog itself. A changed selection reaches OnFileNameChange, which reads the
 * picture into m_picture and asks for a repaint; the area's paint event then calls back into
 * PaintPreview, which draws m_picture scaled. The selection is remembered even while the preview
 * is off, so that OnShowPreview can load it later.
 */
#include "orvane/controls/OpenSessionDialog.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPalette>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/SessionPreviewReader.h"
#include "orvane/foundation/Help.h"

namespace orvane_open_session_dialog {

const wchar_t kFilter[] = L"Session Files (*.xms;*.xml)|*.xms;*.xml|All Files (*.*)|*.*||";
constexpr int kInitialSide = 10;
constexpr int kShrink = 2;
constexpr int kTopDrop = 5;
// Room for a 200 x 90 picture, the size the frame stores, once the area is shrunk.
constexpr int kAreaWidth = 200 + 2 * kShrink;
// 99 in all: 90 for the picture, 2 above and 2 below for the shrink, and the drop of 5.
// GetPreviewRect takes the same amounts off, which leaves 200 x 90 at the minimum size.
constexpr int kAreaHeight = 90 + 2 * kShrink + kTopDrop;

const SHelpTopic kTopics[] = {{COpenSessionDialog::kPreviewCheck, 4343}, {COpenSessionDialog::kPreviewArea, 4344}};

// The preview area: the dialog paints it.
class CPreviewArea : public QWidget {
public:
    CPreviewArea(COpenSessionDialog& dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_dialog.PaintPreview(painter);
    }

private:
    COpenSessionDialog& m_dialog;
};

QColor FaceColour(const QWidget& widget)
{
    return widget.palette().color(QPalette::Button);
}

}  // namespace orvane_open_session_dialog

COpenSessionDialog::COpenSessionDialog(QWidget* parent)
    : CFileDialogEx(TRUE, L"*.xms", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    orvane_open_session_dialog::kFilter, parent)
{
    using namespace orvane_open_session_dialog;
    m_pPanel = new QWidget(this);
    // The line is placed by hand, so that it follows the panel's width as the dialog is resized.
    auto* rule = new QFrame(m_pPanel);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    SetControlId(rule, kPanelRule);
    rule->setGeometry(0, 0, kAreaWidth, 2);
    m_pRule = rule;
    auto* grid = new QGridLayout(m_pPanel);
    grid->setContentsMargins(0, 6, 0, 0);
    m_pPreviewCheck = new QCheckBox(QStringLiteral("Preview"), m_pPanel);
    SetControlId(m_pPreviewCheck, kPreviewCheck);
    grid->addWidget(m_pPreviewCheck, 0, 0);
    m_pPreviewArea = new CPreviewArea(*this, m_pPanel);
    SetControlId(m_pPreviewArea, kPreviewArea);
    m_pPreviewArea->setMinimumSize(kAreaWidth, kAreaHeight);
    grid->addWidget(m_pPreviewArea, 1, 0);
    AttachPanel(*m_pPanel, [this](int cx, int cy) { OnSize(cx, cy); });
    m_pPreviewCheck->setChecked(m_bShowPreview != 0);
    // setChecked does not send clicked, so setting the box here or in OnInitDialog does not start
    // OnShowPreview.
    connect(m_pPreviewCheck, &QCheckBox::clicked, this, [this] { OnShowPreview(); });
    connect(this, &QFileDialog::currentChanged, this,
            [this](const QString& path) { OnFileNameChange(path.toStdWString()); });
    InstallHelpKey(*this, EHelpFile::Analysis, {std::begin(kTopics), std::end(kTopics)});
    // Comes last because it uses the check box and the area. A virtual call made in a constructor
    // runs this class's version, even when a derived dialog is being built.
    OnInitDialog();
}

COpenSessionDialog::~COpenSessionDialog() = default;

BOOL COpenSessionDialog::OnInitDialog()
{
    using namespace orvane_open_session_dialog;
    // The image has to exist before ClearPicture, which fills what it finds and creates nothing.
    m_picture = QImage(kInitialSide, kInitialSide, QImage::Format_RGB32);
    m_pPreviewCheck->setChecked(m_bShowPreview != 0);
    ClearPicture();
    m_pPreviewArea->update();
    return TRUE;
}

// Keeps the size of the last picture. In the face colour it cannot be told from the background
// that PaintPreview fills, so nothing else has to suppress the drawing.
void COpenSessionDialog::ClearPicture()
{
    m_picture.fill(orvane_open_session_dialog::FaceColour(*this));
    m_bHasPicture = false;
}

void COpenSessionDialog::OnFileNameChange(const std::wstring& path)
{
    // Stored before the preview is checked, since OnShowPreview passes it back in when the box is
    // switched on.
    m_strSelected = path;
    ClearPicture();
    if (m_bShowPreview != 0 && !path.empty()) {
        const QImage picture = CSessionPreviewReader::Read(std::filesystem::path(path));
        if (!picture.isNull()) {
            // Drawing onto an opaque, face-coloured image lets transparent parts of the picture
            // show the dialog's colour.
            m_picture = QImage(picture.size(), QImage::Format_RGB32);
            m_picture.fill(orvane_open_session_dialog::FaceColour(*this));
            QPainter painter(&m_picture);
            painter.drawImage(0, 0, picture);
            m_bHasPicture = true;
        }
    }
    m_pPreviewArea->update();
}

void COpenSessionDialog::OnShowPreview()
{
    m_bShowPreview = m_pPreviewCheck->isChecked() ? 1 : 0;
    if (m_bShowPreview != 0) {
        OnFileNameChange(m_strSelected);
        return;
    }
    ClearPicture();
    m_pPreviewArea->update();
}

void COpenSessionDialog::OnSize(int cx, int cy)
{
    (void)cy;
    m_pRule->resize(cx, m_pRule->height());
}

QRect COpenSessionDialog::GetPreviewRect() const
{
    using namespace orvane_open_session_dialog;
    return m_pPreviewArea->rect().adjusted(kShrink, kShrink + kTopDrop, -kShrink, -kShrink);
}

// The smaller ratio makes both sides fit, enlarging as well as shrinking. In an area of 200 x 90,
// a picture of 400 x 90 gets scale 0.5 and is drawn 200 x 45, 22 below the top; the initial 10 x
// 10 gets scale 9 and is drawn 90 x 90, 55 from the left. An empty area or picture gives an empty
// rectangle, which PaintPreview skips.
QRect COpenSessionDialog::FitPicture(const QRect& area, const QSize& picture)
{
    const int w = area.width();
    const int h = area.height();
    if (w <= 0 || h <= 0 || picture.isEmpty())
        return {};
    const float scale = std::min(static_cast<float>(w) / static_cast<float>(picture.width()),
                                 static_cast<float>(h) / static_cast<float>(picture.height()));
    const int drawnWidth = static_cast<int>(static_cast<float>(picture.width()) * scale);
    const int drawnHeight = static_cast<int>(static_cast<float>(picture.height()) * scale);
    const int left = std::max(0, (w - drawnWidth) / 2);
    const int top = std::max(0, (h - drawnHeight) / 2);
    return {area.x() + left, area.y() + top, drawnWidth, drawnHeight};
}

void COpenSessionDialog::PaintPreview(QPainter& painter) const
{
    painter.fillRect(m_pPreviewArea->rect(), orvane_open_session_dialog::FaceColour(*this));
    const QRect target = FitPicture(GetPreviewRect(), m_picture.size());
    if (!target.isEmpty())
        painter.drawImage(target, m_picture);
}

// Searches the panel's children at any depth. A child without the property reads as 0, so an id
// must be nonzero to pick out a control.
QWidget* COpenSessionDialog::GetControl(int id) const
{
    for (QWidget* child : m_pPanel->findChildren<QWidget*>())
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}
