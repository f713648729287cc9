#pragma once
// The pin pages of an item: a group "Pin Properties" with one generated page per pin that has
// parameters, inputs first, each in a box captioned by the pin's label. Values go to the pin; the
// group hands a pin's limit changes to that pin's page. User-interface thread only.

#include <map>
#include <memory>

#include "app/KzoLayoutPropertyPage.h"
#include "kzo/model/KzoTypes.h"

class CKzoPin;
class QVBoxLayout;

namespace App {

class KzoPinPropertyPage : public KzoLayoutPropertyPage {
public:
    KzoPinPropertyPage(CKzoPin& pin, int nPosition, QWidget* pParent = nullptr);

    CKzoPin& GetPin() const { return m_pin; }
    int CreateControls() override;
    // The composite edit of the parameter takes the pin's limits, read as the descriptor's value
    // type holds them (integer, double, else float).
    int OnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier, const CKzoParam& param,
                                   const SSenderInfo& sender) override;

private:
    CKzoPin& m_pin;
};

class KzoPinPropertyPageGroup : public KzoItemPropertyPageBase {
public:
    // A page this high or higher gets the compact size outside the dashboard.
    static constexpr int kCompactFrom = 400;

    explicit KzoPinPropertyPageGroup(int nPosition, QWidget* pParent = nullptr);

    // Binds the group to the object and makes a page per pin with parameters.
    void CreatePropetyPage(CKzoItemObject* pObject) override;
    int OnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier, const CKzoParam& param,
                                   const SSenderInfo& sender) override;
    // The page of the pin of that type; null when it has none.
    KzoPinPropertyPage* GetPinPage(EKzoPinType eType) const;

private:
    void AddPinPage(CKzoPin& pin);

    QVBoxLayout* m_pLayout = nullptr;
    std::map<EKzoPinType, KzoPinPropertyPage*> m_pages;   // children, by pin type
};

}  // namespace App
