#pragma once
// The control of a parameter that holds an IPv4 address: four dotted numbers of 0 to 255.
// Listeners hear each complete address the user commits with Enter or by leaving the field;
// anything else typed goes back to the address shown before. User-interface thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QLineEdit>

#include "app/HandlerList.h"
#include "zam/TWin.h"

namespace App {

class IPAddressEditControl : public QLineEdit, public CTWin {
public:
    explicit IPAddressEditControl(QWidget* pParent = nullptr);

    // Shows the address without telling the listeners; false, with nothing changed, when the text
    // is no dotted IPv4 address.
    bool SetAddress(const std::wstring& strAddress);
    std::wstring GetAddress() const { return m_strAddress; }
    // The address in its plain form ("10.0.0.1" for " 10.0.0.01"), nullopt when it is none.
    static std::optional<std::wstring> Normalised(const std::wstring& strText);

    using AddressChangedHandler = std::function<void(IPAddressEditControl&, const std::wstring&)>;
    int AddAddressChangedHandler(AddressChangedHandler handler) { return m_handlers.Add(std::move(handler)); }
    void RemoveAddressChangedHandler(int nKey) { m_handlers.Remove(nKey); }

protected:
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    void Commit();

    std::wstring m_strAddress = L"0.0.0.0";
    CHandlerList<IPAddressEditControl&, const std::wstring&> m_handlers;
};

}  // namespace App
