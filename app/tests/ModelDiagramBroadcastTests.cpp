// The diagram's broadcasts: every item object it holds gets the call with the caller's arguments,
// in child order, also through an object that passes it on to a diagram of its own.
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"

namespace App {
namespace {

// One broadcast as a recorder received it. The recorders of a test append to one shared vector, so
// its order is the order of the calls across the outer diagram and one nested in a container, and
// comparing it with an expected vector checks receivers, arguments and order at once. Fields for
// which a slot has no argument keep their defaults.
struct SCall {
    std::string strWalk;
    const CKzoItemObject* pReceiver = nullptr;
    const void* pArgument = nullptr;
    std::wstring strText;
    bool bFlag = false;
    // Compares every field, so a field added here at once takes part in the expected lists below.
    bool operator==(const SCall&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SCall. The
// text is narrowed one wchar_t to one char, which is enough for the ASCII names used here.
void PrintTo(const SCall& call, std::ostream* os)
{
    *os << call.strWalk << " to " << call.pReceiver << " (" << call.pArgument << ", "
        << std::string(call.strText.begin(), call.strText.end()) << ", " << call.bFlag << ")";
}

// Writes down every broadcast slot called on it.
class CRecordingObject : public CKzoItemObject {
public:
    // Keeps a reference, not a copy, so that several recorders write into one list. The list has
    // to exist whenever a slot is called.
    explicit CRecordingObject(std::vector<SCall>& calls) : m_calls(calls) {}

    bool MarkCompositeChildren(bool bFlag) override
    {
        Record("MarkCompositeChildren", nullptr, {}, bFlag);
        return true;
    }
    void OnHWItemAddedCallBack(CKzoItemObject* pObject) override { Record("OnHWItemAddedCallBack", pObject); }
    void OnHWItemRemovingCallBack(CKzoItemObject* pObject) override { Record("OnHWItemRemovingCallBack", pObject); }
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName) override
    {
        Record("OnHWItemNameChangeCallBack", pObject, strNewName);
    }
    void OnUpdateCompositeItem(CKzoItemObject* pComposite) override { Record("OnUpdateCompositeItem", pComposite); }
    void UpdateCompositeItemPalette() override { Record("UpdateCompositeItemPalette", nullptr); }
    void UpdateCompositeItemInstance(CKzoItemObject* pSource) override
    {
        Record("UpdateCompositeItemInstance", pSource);
        // The call is recorded before the hook runs, so an object that its own hook takes out of
        // the diagram still shows up as called. Invoking an empty std::function would throw, hence
        // the test.
        if (m_onInstance)
            m_onInstance();
    }

    // Run when the instance update reaches this object.
    std::function<void()> m_onInstance;

private:
    void Record(const char* walk, const void* argument, const std::wstring& text = {}, bool flag = false)
    {
        m_calls.push_back(SCall{walk, this, argument, text, flag});
    }

    std::vector<SCall>& m_calls;
};

// Holds a diagram of its own and passes every broadcast on to it, as containers do.
class CContainerObject : public CKzoItemObject {
public:
    CContainerObject() : m_inner(new CKzoModelDiagram) { m_inner->OnInitialUpdate(); }

    CKzoModelDiagram& Inner() { return *m_inner; }

    // Forwards without recording, so a container shows in the list only through the recorders
    // inside it.
    bool MarkCompositeChildren(bool bFlag) override
    {
        m_inner->MarkCompositeChildren(bFlag);
        return true;
    }
    void OnHWItemAddedCallBack(CKzoItemObject* pObject) override { m_inner->OnHWItemAddedCallBack(pObject); }
    void OnHWItemRemovingCallBack(CKzoItemObject* pObject) override { m_inner->OnHWItemRemovingCallBack(pObject); }
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName) override
    {
        m_inner->OnHWItemNameChangeCallBack(pObject, strNewName);
    }
    void OnUpdateCompositeItem(CKzoItemObject* pComposite) override { m_inner->OnUpdateCompositeItem(pComposite); }
    void UpdateCompositeItemPalette() override { m_inner->UpdateCompositeItemPalette(); }
    void UpdateCompositeItemInstance(CKzoItemObject* pSource) override
    {
        m_inner->UpdateCompositeItemInstance(pSource);
    }

private:
    CTRefPtr<CKzoModelDiagram> m_inner;
};

class ModelDiagramBroadcastTest : public testing::Test {
protected:
    void SetUp() override { m_diagram->OnInitialUpdate(); }
    void TearDown() override
    {
        // Takes out the objects that are still in a tree. One that a test removed itself has no
        // parent and is skipped; one in a container has the inner diagram's layer as its parent.
        // m_objects keeps its references during the loop, so no object dies in it.
        for (const auto& object : m_objects) {
            if (CTTreeNode* parent = object->GetParentNode())
                parent->RemoveChild(*object);
        }
    }

    // Appends to the block layer, so the child order within one diagram is the order of the Add
    // calls. The reference kept in m_objects lets a test go on using the returned object after it
    // has left the diagram.
    template <class T, class... Args>
    T& Add(CKzoModelDiagram& diagram, Args&&... args)
    {
        CTRefPtr<T> object(new T(std::forward<Args>(args)...));
        diagram.GetBlockLayer().AppendChild(*object);
        T& added = *object;
        m_objects.emplace_back(object.Get());
        return added;
    }

    CTRefPtr<CKzoModelDiagram> m_diagram{new CKzoModelDiagram(L"ActionSpace")};
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    std::vector<SCall> m_calls;
};

TEST_F(ModelDiagramBroadcastTest, EachWalkReachesEveryObjectInChildOrderWithTheCallersArguments)
{
    CRecordingObject& first = Add<CRecordingObject>(*m_diagram, m_calls);
    Add<CKzoItemObject>(*m_diagram);   // the base slots do nothing
    CContainerObject& container = Add<CContainerObject>(*m_diagram);
    // Sits in the container's diagram, so the walk meets it on reaching the container. The
    // expected order first, nested, last holds only if the container passes the call on before the
    // walk moves to the next sibling.
    CRecordingObject& nested = Add<CRecordingObject>(container.Inner(), m_calls);
    CRecordingObject& last = Add<CRecordingObject>(*m_diagram, m_calls);
    CKzoItemObject& hardware = Add<CKzoItemObject>(container.Inner());   // any object the caller names

    struct SCase {
        std::string strWalk;
        std::function<void()> call;
        const void* pArgument;
        std::wstring strText;
        bool bFlag;
    };
    const std::vector<SCase> cases{
        {"MarkCompositeChildren", [&] { m_diagram->MarkCompositeChildren(true); }, nullptr, {}, true},
        {"MarkCompositeChildren", [&] { m_diagram->MarkCompositeChildren(false); }, nullptr, {}, false},
        {"OnHWItemAddedCallBack", [&] { m_diagram->OnHWItemAddedCallBack(&hardware); }, &hardware, {}, false},
        {"OnHWItemRemovingCallBack", [&] { m_diagram->OnHWItemRemovingCallBack(&hardware); }, &hardware, {}, false},
        {"OnHWItemNameChangeCallBack", [&] { m_diagram->OnHWItemNameChangeCallBack(&hardware, L"Lock-in 2"); },
         &hardware, L"Lock-in 2", false},
        {"OnUpdateCompositeItem", [&] { m_diagram->OnUpdateCompositeItem(&container); }, &container, {}, false},
        {"UpdateCompositeItemPalette", [&] { m_diagram->UpdateCompositeItemPalette(); }, nullptr, {}, false},
        {"UpdateCompositeItemInstance", [&] { m_diagram->UpdateCompositeItemInstance(&container); }, &container, {},
         false},
    };
    for (const SCase& c : cases) {
        m_calls.clear();
        c.call();
        const std::vector<SCall> expected{
            SCall{c.strWalk, &first, c.pArgument, c.strText, c.bFlag},
            SCall{c.strWalk, &nested, c.pArgument, c.strText, c.bFlag},
            SCall{c.strWalk, &last, c.pArgument, c.strText, c.bFlag},
        };
        EXPECT_EQ(m_calls, expected) << c.strWalk;
    }
}

TEST_F(ModelDiagramBroadcastTest, AnObjectTakenOutDuringAWalkIsNotCalledAndTheWalkGoesOn)
{
    CRecordingObject& first = Add<CRecordingObject>(*m_diagram, m_calls);
    CRecordingObject& second = Add<CRecordingObject>(*m_diagram, m_calls);
    CRecordingObject& third = Add<CRecordingObject>(*m_diagram, m_calls);
    // Applying a composite's changes may remove objects from the diagram being walked.
    first.m_onInstance = [&] {
        // second goes before the walk has reached it, first while its own slot is still running.
        // m_objects holds a reference to both, so the lambda and the object that owns it outlive
        // the removal.
        m_diagram->GetBlockLayer().RemoveChild(second);
        m_diagram->GetBlockLayer().RemoveChild(first);
    };
    m_diagram->UpdateCompositeItemInstance(nullptr);
    // Three objects, two entries: first was recorded before its hook ran, second was out by the
    // time the walk came to it, and third shows that losing both did not end the walk.
    const std::vector<SCall> expected{
        SCall{"UpdateCompositeItemInstance", &first, nullptr, {}, false},
        SCall{"UpdateCompositeItemInstance", &third, nullptr, {}, false},
    };
    EXPECT_EQ(m_calls, expected);
}

}  // namespace
}  // namespace App
