#pragma once
// The small settings dialogs' number fields: an edit with its up and down buttons beside it in one
// row, and the number an edit holds when it is one. User-interface thread only.

class QLineEdit;
class QToolButton;
class QWidget;

namespace spin_edit_row {

// The row of a new edit (control id editId) and its two buttons (spinId); the caller connects the
// buttons and adds the row to its form.
QWidget* EditWithSpin(QWidget* parent, QLineEdit*& edit, int editId, int spinId, QToolButton*& up, QToolButton*& down);

// The edit's whole number when it is one within [low, high]; false and value untouched otherwise.
bool ReadNumber(const QLineEdit& edit, int low, int high, int& value);
// The edit's finite number; false and value untouched when it holds none.
bool ReadNumber(const QLineEdit& edit, double& value);

}  // namespace spin_edit_row
