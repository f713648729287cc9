#pragma once
// A number field with up and down steps that shows its value with as many digits as it needs
// ("0.1", "65.25", "3e-009"), and reads numbers with a point whatever the user's locale.

#include <QDoubleSpinBox>

#include "zam/TWin.h"

namespace Chronel {

class ValueSpinBox : public QDoubleSpinBox, public CTWin {
public:
    explicit ValueSpinBox(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& position) const override;
};

}  // namespace Chronel
