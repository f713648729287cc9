/*
 * Runs the HSV colour-table editor as a fixed-size dialog with OK and Cancel. The editor base
 * makes the fields in the constructor; the wheel, strip, value bar and marker follow in
 * OnInitDialog, which showEvent calls. Mouse events go to the value-marker drag first and reach
 * QDialog when the drag does not take them.
 */
#include "orvane/image/HSVDialog.h"

#include <QDialogButtonBox>
#include <QMouseEvent>

namespace hsvdialog {

constexpr QSize kSize(420, 340);

}  // namespace hsvdialog

// QDialog is the first base, so the host already exists when CHSVEditorBase puts its fields into
// it.
CHSVDialog::CHSVDialog(QWidget* parent)
    : QDialog(parent), CTWin(this), CHSVEditorBase(*this, *this, EEditor::Dialog, 1, CHSVWnd::kHSVDialog)
{
    setWindowTitle(QStringLiteral("Colour Table"));
    setFixedSize(hsvdialog::kSize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setGeometry(hsvdialog::kSize.width() - 190, hsvdialog::kSize.height() - 40, 180, 30);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHSVDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHSVDialog::reject);
    InstallHelpKey(*this, EHelpFile::Analysis, HelpTopics());
}

CHSVDialog::~CHSVDialog() = default;

BOOL CHSVDialog::OnInitDialog()
{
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
    if (!UpdateData(true))
        return;
    // OK by the Return key leaves the focus in the field, so the table may be older than the
    // numbers just read.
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
    if (!OnHostMousePress(*event))
        QDialog::mousePressEvent(event);
}

void CHSVDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!OnHostMouseMove(*event))
        QDialog::mouseMoveEvent(event);
}

void CHSVDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (!OnHostMouseRelease(*event))
        QDialog::mouseReleaseEvent(event);
}
