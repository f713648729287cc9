/*
 * Opens history viewer windows and keeps a shared list of weak pointers to them. ShowHistory loads
 * the history into a form that is still hidden and hands the form to the list only when that
 * worked, so a failed load destroys it unseen. ResetInterfacePtr later walks the same list and
 * reaches the windows that are still open.
 */
#include "chronel/History.h"

#include <vector>

#include <QPointer>

#include "chronel/HistoryForm.h"
#include "qmvfileformat/KyvPage.h"

int IHistory::OnOpenZommPage(std::list<CKyvPage*> pages)
{
    for (CKyvPage* pPage : pages)
        delete pPage;
    return 0;
}

void IHistory::OnZoomSelectorRangeChange(const double& /*start*/, const double& /*end*/) {}

// Every window opened through the facade and its copies; a closed window drops out by itself.
struct CHistory::SWindows {
    std::vector<QPointer<Chronel::HistoryForm>> forms;

    void Add(std::unique_ptr<Chronel::HistoryForm> form)
    {
        // Closed windows leave null entries; clearing them on each addition keeps the list from
        // growing.
        std::erase_if(forms, [](const QPointer<Chronel::HistoryForm>& f) { return f.isNull(); });
        // From here the window owns itself, so no code here may delete it.
        Chronel::HistoryForm* shown = form.release();   // deletes itself when closed
        shown->show();
        shown->CheckAndShowParameterChannel();
        forms.emplace_back(shown);
    }
};

CHistory::CHistory() : m_pWindows(std::make_shared<SWindows>()) {}

CHistory::CHistory(const CHistory& other) = default;

CHistory& CHistory::operator=(const CHistory& other) = default;

CHistory::~CHistory() = default;

void CHistory::ShowHistory(CKyvPage* pPage, const int& nFirstPixel, const int& nLastPixel, IHistory* pCallback)
{
    if (pPage == nullptr)
        return;
    auto form = std::make_unique<Chronel::HistoryForm>();
    if (form->ShowHistory(*pPage, nFirstPixel, nLastPixel, pCallback))
        m_pWindows->Add(std::move(form));
}

void CHistory::ShowHistory(const std::wstring& strFolder, IHistory* pCallback)
{
    auto form = std::make_unique<Chronel::HistoryForm>();
    if (form->ShowHistory(strFolder, pCallback))
        m_pWindows->Add(std::move(form));
}

void CHistory::ResetInterfacePtr()
{
    for (const QPointer<Chronel::HistoryForm>& form : m_pWindows->forms)
        if (!form.isNull())
            form->ResetInterfacePtr();
}
