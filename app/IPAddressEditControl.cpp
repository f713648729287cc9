/*
 * A line edit that keeps the last accepted address in m_strAddress and falls back to it. Enter and
 * loss of focus both end in Commit, which passes the text through Normalised before storing it and
 * telling the listeners.
 */
#include "app/IPAddressEditControl.h"

#include <QStringList>

namespace App {

IPAddressEditControl::IPAddressEditControl(QWidget* pParent) : QLineEdit(pParent), CTWin(this)
{
    setText(QString::fromStdWString(m_strAddress));
    connect(this, &QLineEdit::returnPressed, this, [this] { Commit(); });
}

std::optional<std::wstring> IPAddressEditControl::Normalised(const std::wstring& strText)
{
    // Empty parts are kept, so "10..0.1" still gives four parts and fails on the empty one below.
    const QStringList parts = QString::fromStdWString(strText).trimmed().split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    QStringList numbers;
    for (const QString& part : parts) {
        // Digits only, and few enough that the number cannot wrap.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        // Read as decimal despite leading zeros: "010" becomes 10.
        const int nValue = part.toInt();
        if (nValue > 255)
            return std::nullopt;
        numbers.push_back(QString::number(nValue));
    }
    return numbers.join(u'.').toStdWString();
}

bool IPAddressEditControl::SetAddress(const std::wstring& strAddress)
{
    const std::optional<std::wstring> address = Normalised(strAddress);
    if (!address)
        return false;
    m_strAddress = *address;
    setText(QString::fromStdWString(m_strAddress));
    return true;
}

void IPAddressEditControl::focusOutEvent(QFocusEvent* pEvent)
{
    QLineEdit::focusOutEvent(pEvent);
    Commit();
}

void IPAddressEditControl::Commit()
{
    const std::optional<std::wstring> address = Normalised(text().toStdWString());
    if (!address) {
        setText(QString::fromStdWString(m_strAddress));
        return;
    }
    setText(QString::fromStdWString(*address));
    // Enter followed by leaving the field commits twice, but listeners hear the address once.
    if (*address == m_strAddress)
        return;
    m_strAddress = *address;
    m_handlers.Raise(*this, m_strAddress);
}

}  // namespace App
