/*
 * Builds a number edit with an up and a down button stacked beside it, and reads such an edit back
 * as a checked int or double. Both readers parse into a local first, so the caller's value changes
 * on success alone.
 */
#include "orvane/controls/SpinEditRow.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "orvane/controls/ControlCodes.h"

namespace spin_edit_row {

QWidget* EditWithSpin(QWidget* parent, QLineEdit*& edit, int editId, int spinId, QToolButton*& up, QToolButton*& down)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    edit = new QLineEdit(row);
    SetControlId(edit, editId);
    // Stretch 1 gives the edit all the spare width, while the button column keeps its fixed 18
    // pixels.
    layout->addWidget(edit, 1);
    auto* spin = new QWidget(row);
    SetControlId(spin, spinId);
    auto* buttons = new QVBoxLayout(spin);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Going over the addresses of the caller's pointers fills both; up comes first and so sits on
    // top.
    for (QToolButton** button : {&up, &down}) {
        *button = new QToolButton(spin);
        (*button)->setArrowType(button == &up ? Qt::UpArrow : Qt::DownArrow);
        (*button)->setAccessibleName(button == &up ? QStringLiteral("Up") : QStringLiteral("Down"));
        (*button)->setAutoRepeat(true);
        (*button)->setFixedSize(18, 11);
        (*button)->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(*button);
    }
    layout->addWidget(spin);
    return row;
}

bool ReadNumber(const QLineEdit& edit, int low, int high, int& value)
{
    bool ok = false;
    const int number = edit.text().trimmed().toInt(&ok);
    if (!ok || number < low || number > high)
        return false;
    value = number;
    return true;
}

bool ReadNumber(const QLineEdit& edit, double& value)
{
    bool ok = false;
    const double number = edit.text().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" parses as a double, so ok alone would let it through.
    if (!ok || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

}  // namespace spin_edit_row
