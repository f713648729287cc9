#include "chronel/ValueSpinBox.h"

#include <cfloat>
#include <limits>

#include <QLocale>
#include <QRegularExpression>

#include "platform/Format.h"

namespace Chronel {

ValueSpinBox::ValueSpinBox(QWidget* parent) : QDoubleSpinBox(parent), CTWin(this)
{
    setLocale(QLocale::c());
    // The value is never rounded to a number of decimals: small values keep their digits.
    setDecimals(DBL_MAX_10_EXP + DBL_DIG);
    setRange(-1e300, 1e300);
    setKeyboardTracking(false);
    setAccelerated(true);
}

QString ValueSpinBox::textFromValue(double value) const
{
    return QString::fromStdWString(platform::Format(L"%.9g", value == 0.0 ? 0.0 : value));
}

double ValueSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : QDoubleSpinBox::value();
}

QValidator::State ValueSpinBox::validate(QString& text, int& /*position*/) const
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return QValidator::Acceptable;
    // What a number looks like while it is being typed.
    static const QRegularExpression partial(QStringLiteral(R"(^[+-]?(\d*\.?\d*)([eE][+-]?\d*)?$)"));
    return partial.match(trimmed).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

}  // namespace Chronel
