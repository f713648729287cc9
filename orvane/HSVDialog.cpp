/*
 * Hosts the shared HSV colour editor in a fixed-size dialog with OK and Cancel. The first show
 * fills the controls, computes the colour table and creates the editor windows, in that order.
 * Mouse events are offered to the value marker first and reach QDialog only when the marker does
 * not take them.
 */
#include "orvane/HSVDialog.h"

#include <QDialogButtonBox>
#include <QMouseEvent>

namespace hsvdialog {

constexpr QSize kSize(420, 340);

}  // namespace hsvdialog

CHSVDialog::CHSVDialog(QWidget* parent)
    : QDialog(parent), CTWin(this), CHSVEditorBase(*this, *this, EEditor::Dialog, 1, CHSVWnd::kHSVDialog)
{
    setWindowTitle(QStringLiteral("Colour Table"));
    setFixedSize(hsvdialog::kSize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Places the buttons at 230, 300, which leaves 10 pixels to the right and below.
    buttons->setGeometry(hsvdialog::kSize.width() - 190, hsvdialog::kSize.height() - 40, 180, 30);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHSVDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHSVDialog::reject);
    InstallHelpKey(*this, EHelpFile::Analysis, HelpTopics());
}

CHSVDialog::~CHSVDialog() = default;

BOOL CHSVDialog::OnInitDialog()
{
    // showEvent comes here on each show, so the flag keeps the editor windows from being created
    // again.
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    UpdateData(false);
    ComputeColorTable();
    return CreateEditorWindows() ? TRUE : FALSE;
}

int CHSVDialog::UpdateParams(int)
{
    return UpdateData(true) ? 1 : 0;
}

void CHSVDialog::accept()
{
    // When UpdateData fails the dialog stays open; otherwise the table is recomputed before the
    // dialog reports acceptance.
    if (!UpdateData(true))
        return;
    ComputeColorTable();
    QDialog::accept();
}

void CHSVDialog::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CHSVDialog::mousePressEvent(QMouseEvent* event)
{
    // The value marker hands its presses on in screen points.
    if (event->button() != Qt::LeftButton || !OnValueMarkerPress(mapFromGlobal(event->globalPosition().toPoint())))
        QDialog::mousePressEvent(event);
}

void CHSVDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The marker also learns whether the left button is still held.
    if (!OnValueMarkerMove(mapFromGlobal(event->globalPosition().toPoint()), (event->buttons() & Qt::LeftButton) != 0))
        QDialog::mouseMoveEvent(event);
}

void CHSVDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !OnValueMarkerRelease(mapFromGlobal(event->globalPosition().toPoint())))
        QDialog::mouseReleaseEvent(event);
}
