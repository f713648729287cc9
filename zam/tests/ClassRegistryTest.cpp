/*
 * Checks the class records that CTType finds by name and the factories that create objects by
 * name. A record links a class to its base, and kind tests and creation both work from it.
 * CTClassFactory holds creators and shared objects under names, and tree nodes pass a request
 * upwards until a factory on the way can answer it. The creator functions return recognisable
 * addresses, so a test can tell from the pointer alone which entry answered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Text.h"
#include "zam/TClassFactory.h"
#include "zam/TEvent.h"
#include "zam/TEventNode.h"
#include "zam/TTreeNode.h"

namespace {

TEST(ClassRegistry, RegistersEachClassUnderItsNameWithItsBase)
{
    struct Case {
        const wchar_t* name;
        const CTType* type;
        const CTType* base;
    };
    // Lists each class with its direct base only; CTClass ends the chain with a null base.
    const Case cases[] = {
        {L"CTClass", &CTClass::GetClassType(), nullptr},
        {L"CTTreeNode", &CTTreeNode::GetClassType(), &CTClass::GetClassType()},
        {L"CTEventNode", &CTEventNode::GetClassType(), &CTTreeNode::GetClassType()},
        {L"CTEvent", &CTEvent::GetClassType(), &CTClass::GetClassType()},
        {L"CTUIEvent", &CTUIEvent::GetClassType(), &CTEvent::GetClassType()},
        {L"CTMouseEvent", &CTMouseEvent::GetClassType(), &CTUIEvent::GetClassType()},
        {L"CTKeyboardEvent", &CTKeyboardEvent::GetClassType(), &CTUIEvent::GetClassType()},
        {L"CTWindowEvent", &CTWindowEvent::GetClassType(), &CTUIEvent::GetClassType()},
        {L"CTCommandEvent", &CTCommandEvent::GetClassType(), &CTEvent::GetClassType()},
        {L"CTMutationEvent", &CTMutationEvent::GetClassType(), &CTEvent::GetClassType()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        const CTType& found = CTType::GetType(std::wstring(c.name).c_str());   // a copy of the text
        EXPECT_EQ(&found, c.type);
        EXPECT_EQ(found.GetBase(), c.base);
        EXPECT_EQ(std::wstring(found.GetName()), c.name);
        EXPECT_EQ(found.IsKindOf(found), 1);
        // CTClass is the root, so this must hold for each row, CTClass itself included.
        EXPECT_EQ(found.IsKindOf(CTClass::GetClassType()), 1);

        // Creation by name gives an object of exactly that class.
        std::unique_ptr<CTClass> object(found.CreateObject());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(&object->GetType(), c.type);
    }
}

// A failed lookup still gives a usable record: the null type has a name, and its CreateObject
// returns nullptr. Callers compare with GetNullType() to notice the failure.
TEST(ClassRegistry, UnknownNameGivesTheNullType)
{
    const CTType& none = CTType::GetType(L"CTNoSuchClass");
    EXPECT_EQ(&none, &CTType::GetNullType());
    EXPECT_EQ(std::wstring(none.GetName()), L"NoneType");
    EXPECT_EQ(none.CreateObject(), nullptr);
    EXPECT_EQ(&CTType::GetType(nullptr), &CTType::GetNullType());
    EXPECT_EQ(CTType::GetType(L"NoneType") == CTType::GetNullType(), 1);
}

TEST(ClassRegistry, KindOfFollowsTheBaseChainOnly)
{
    EXPECT_EQ(CTMouseEvent::GetClassType().IsKindOf(CTEvent::GetClassType()), 1);
    EXPECT_EQ(CTEvent::GetClassType().IsKindOf(CTMouseEvent::GetClassType()), 0);
    EXPECT_EQ(CTMouseEvent::GetClassType().IsKindOf(CTKeyboardEvent::GetClassType()), 0);
    // CTEventNode comes from CTTreeNode and not from CTEvent, however alike the names are.
    EXPECT_EQ(CTEventNode::GetClassType().IsKindOf(CTEvent::GetClassType()), 0);

    CTEventNode node;
    EXPECT_EQ(node.IsKindOf(CTTreeNode::GetClassType()), 1);
    EXPECT_EQ(node.IsKindOf(CTMutationEvent::GetClassType()), 0);
    EXPECT_EQ(CTEventNode::GetClassType() != CTTreeNode::GetClassType(), 1);
}

TEST(ClassRegistry, LaterRecordOfTheSameNameReplacesTheEntry)
{
    // Static because the registry hands back the address of the record itself, which therefore has
    // to outlive the test. The name is used nowhere else here, so replacing its entry disturbs no
    // other test.
    static const CTType first(&CTClass::GetClassType(), L"CTRegistryTestDuplicate", nullptr);
    EXPECT_EQ(&CTType::GetType(L"CTRegistryTestDuplicate"), &first);
    static const CTType second(&CTClass::GetClassType(), L"CTRegistryTestDuplicate", nullptr);
    EXPECT_EQ(&CTType::GetType(L"CTRegistryTestDuplicate"), &second);
}

// Counts the runs of MakeCounter over all tests; a test that checks it sets it to 0 first.
int g_nCreated = 0;

// Returns its parameter, so a caller that passes the address of a local can see that this creator
// ran and what it was given.
void* MakeCounter(const wchar_t*, void* parameter)
{
    ++g_nCreated;
    return parameter;
}

// Returns the address of its own static, which can never equal a parameter from a test.
void* MakeOther(const wchar_t*, void*)
{
    static int other;
    return &other;
}

TEST(ClassFactory, RefusesASecondCreatorForOneNameAndKeepsTheFirst)
{
    CTClassFactory factory;
    EXPECT_EQ(factory.AddCreator(L"Thing", &MakeCounter), 1);
    EXPECT_EQ(factory.AddCreator(L"Thing", &MakeOther), 0);
    int parameter = 0;
    // Getting &parameter back proves that the first creator is still registered; MakeOther would
    // have returned its own address.
    EXPECT_EQ(factory.CreateClassObject(L"Thing", &parameter), &parameter);
    EXPECT_EQ(factory.IsCreatorAvailable(L"Thing"), 1);
    EXPECT_EQ(factory.RemoveCreator(L"Thing"), 1);
    EXPECT_EQ(factory.RemoveCreator(L"Thing"), 0);
    // An unknown name and a null name both give nullptr, and a null name cannot be registered
    // either.
    EXPECT_EQ(factory.CreateClassObject(L"Thing", &parameter), nullptr);
    EXPECT_EQ(factory.AddCreator(nullptr, &MakeCounter), 0);
    EXPECT_EQ(factory.CreateClassObject(nullptr, nullptr), nullptr);
}

TEST(ClassFactory, SharedObjectWinsOverACreatorOfTheSameName)
{
    CTClassFactory factory;
    int shared = 0;
    g_nCreated = 0;
    ASSERT_EQ(factory.AddCreator(L"Thing", &MakeCounter), 1);
    ASSERT_EQ(factory.AddCreatedObject(L"Thing", &shared), 1);
    EXPECT_EQ(factory.AddCreatedObject(L"Thing", nullptr), 0);
    EXPECT_EQ(factory.CreateClassObject(L"Thing", nullptr), &shared);
    // The shared object was returned without running the creator, which stayed registered beneath
    // it and takes over once the shared object is removed.
    EXPECT_EQ(g_nCreated, 0);
    EXPECT_EQ(factory.RemoveCreatedObject(L"Thing"), 1);
    int parameter = 0;
    EXPECT_EQ(factory.CreateClassObject(L"Thing", &parameter), &parameter);
    EXPECT_EQ(g_nCreated, 1);
}

TEST(ClassFactory, CreationClimbsTheTreeAndTheNearestFactoryWins)
{
    // These nodes live on the stack, so the test unlinks them itself at the end, the child first
    // and then the parent.
    CTTreeNode root, parent, child;
    ASSERT_TRUE(root.AppendChild(parent));
    ASSERT_TRUE(parent.AppendChild(child));
    int fromRoot = 0, fromParent = 0;
    ASSERT_EQ(root.AddCreatedObject(L"Thing", &fromRoot), 1);
    ASSERT_EQ(root.AddCreatedObject(L"Other", &fromRoot), 1);
    ASSERT_EQ(parent.AddCreatedObject(L"Thing", &fromParent), 1);

    struct Case {
        const CTTreeNode* asker;
        const wchar_t* name;
        void* expected;
    };
    // The search starts at the asker and goes up only: root gets its own "Thing" although parent
    // has a nearer one for child, and a name found nowhere gives nullptr.
    const Case cases[] = {
        {&child, L"Thing", &fromParent},   // the parent shadows the root
        {&child, L"Other", &fromRoot},     // no nearer factory has it
        {&root, L"Thing", &fromRoot},
        {&child, L"Missing", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.asker->CreateClassObject(c.name, nullptr), c.expected);

    // A creator of the child's own shadows the parent's shared object.
    ASSERT_EQ(child.AddCreator(L"Thing", &MakeCounter), 1);
    int parameter = 0;
    EXPECT_EQ(child.CreateClassObject(L"Thing", &parameter), &parameter);
    parent.RemoveChild(child);
    root.RemoveChild(parent);
}

TEST(ClassFactory, FactoryMadeOnDemandIsSharedByReferenceAndFreedWithItsLastHolder)
{
    CTTreeNode a;
    // Asking about or removing a creator is allowed on a node that has no factory, and both answer
    // 0. AddCreator is the call that makes one.
    EXPECT_EQ(a.IsCreatorAvailable(L"Thing"), 0);
    EXPECT_EQ(a.RemoveCreator(L"Thing"), 0);
    ASSERT_EQ(a.AddCreator(L"Thing", &MakeCounter), 1);
    // The pointer comes back without a reference of its own: the count of 1 is the node's.
    CTClassFactory* factory = a.GetClassFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetAllocKind(), CTBase::AllocNew);
    EXPECT_EQ(factory->GetRefCount(), 1);
    {
        // While b lives the factory has two holders and b sees the creator added through a. The
        // end of the block drops b's reference, and the count returns to 1.
        CTTreeNode b;
        b.SetClassFactory(factory);
        EXPECT_EQ(factory->GetRefCount(), 2);
        EXPECT_EQ(b.IsCreatorAvailable(L"Thing"), 1);
    }
    EXPECT_EQ(factory->GetRefCount(), 1);
    a.SetClassFactory(nullptr);   // the last holder: freed here (the sanitizers check)
    EXPECT_EQ(a.GetClassFactory(), nullptr);
}

}  // namespace
