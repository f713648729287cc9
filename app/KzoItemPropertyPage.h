#pragma once
// The generated page of an item, and the choice of an item's page by its kind and the place it is
// shown in. The hand-made pages of some kinds register their creators here; a kind whose creator is
// not registered gets no page where its row names one. User-interface thread only.

#include <functional>
#include <memory>

#include "app/KzoLayoutPropertyPage.h"
#include "kzo/model/KzoTypes.h"

namespace App {

class CKzoItemObject;

class KzoItemPropertyPage : public KzoLayoutPropertyPage {
public:
    // The titles the page choice gives its pages.
    static constexpr const wchar_t* kDashBoardTitle = L"DashBoard";
    static constexpr const wchar_t* kPublicTitle = L"Public";

    // A hand-made page of a kind for the place nPosition, bound to the object; null for none.
    using PageCreator = std::function<std::unique_ptr<KzoItemPropertyPageBase>(CKzoItemObject& object, int nPosition)>;

    explicit KzoItemPropertyPage(int nPosition, QWidget* pParent = nullptr);

    // The page that shows an object of that kind at that place (8 the dashboard, else the
    // descriptor's property type), without parent; null where the kind has none there.
    static std::unique_ptr<KzoItemPropertyPageBase> GetDashBoardPage(CKzoItemObject* pObject, EKzoItemType eType,
                                                                      int nPosition);
    // The procedure-button page of a dashboard control's procedure panel, bound to the object when
    // one is given; null while no creator is registered.
    using ProcedurePageCreator =
        std::function<std::unique_ptr<KzoItemPropertyPageBase>(CKzoItemObject* pObject, int nPosition)>;
    static std::unique_ptr<KzoItemPropertyPageBase> GetProcedurePage(CKzoItemObject* pObject, int nPosition);
    static void RegisterProcedurePageCreator(ProcedurePageCreator creator);
    // The generated page for the place, bound to the object and filled, titled "DashBoard"; null
    // when the object's descriptor shows nothing there.
    static std::unique_ptr<KzoItemPropertyPage> CreateLayoutPage(CKzoItemObject& object, int nPosition);
    // The creator of the hand-made page of a kind the table names; an empty one takes it back.
    static void RegisterPageCreator(EKzoItemType eType, PageCreator creator);
    // A creator that makes a TPage for the place and binds it to the object.
    template <class TPage>
    static void RegisterPageClass(EKzoItemType eType)
    {
        RegisterPageCreator(eType, [](CKzoItemObject& object, int nPosition) -> std::unique_ptr<KzoItemPropertyPageBase> {
            auto pPage = std::make_unique<TPage>(nPosition);
            pPage->CreatePropetyPage(&object);
            return pPage;
        });
    }
};

}  // namespace App
