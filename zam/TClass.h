#pragma once
// Run-time class records of the framework: each registered class has one static CTType, entered
// by name when the library loads, so objects can be tested for their class and created by name.
// Records are compared by address; only registration and the factories look names up as text.

#include <new>

class CTClass;

// The type record of one class: its name, its base's record and the function that makes one.
class CTType {
public:
    using Creator = CTClass* (*)();

    // Stores the three values and enters the record under its name; a later record of the same
    // name replaces the earlier entry.
    CTType(const CTType* base, const wchar_t* name, Creator creator);
    // The null type: "NoneType", no base, no creator, not entered in the map.
    CTType();

    CTType(const CTType&) = delete;
    CTType& operator=(const CTType&) = delete;

    const wchar_t* GetName() const { return m_pszName; }
    const CTType* GetBase() const { return m_pBase; }

    // 1 when this record or one of its bases is type.
    int IsKindOf(const CTType& type) const;
    // A new object of the class, null when the class cannot be made by name.
    CTClass* CreateObject() const;

    // The record registered under name, or the null type.
    static const CTType& GetType(const wchar_t* name);
    static const CTType& GetNullType();

    int operator==(const CTType& other) const { return this == &other; }
    int operator!=(const CTType& other) const { return this != &other; }

private:
    const wchar_t* m_pszName;
    const CTType* m_pBase;
    Creator m_pfnCreator;
};

// The root of the framework's class hierarchy.
class CTClass {
public:
    virtual const CTType& GetType() const { return ms_ClassType; }
    virtual ~CTClass() = default;

    int IsKindOf(const CTType& type) const { return GetType().IsKindOf(type); }

    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

private:
    static const CTType ms_ClassType;
};

// The creator every registered class uses: a default-constructed object through the class's own
// allocation operator, so objects derived from CTBase are recorded as heap objects.
template <class T>
CTClass* CTCreateClassObject()
{
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Makes a class of the framework a registered class: its type queries and its creator by name.
// Written once in the class; the class's source defines the record under the class's name:
//     const CTType CTDZoomTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDZoomTool", &CTDZoomTool::CreateObject);
// A member function cannot declare the record and the override, so this is a macro. It leaves
// the members that follow it private.
#define ZAM_CLASS_TYPE(Class)                                                   \
public:                                                                         \
    const CTType& GetType() const override { return ms_ClassType; }             \
    static const CTType& GetClassType() { return ms_ClassType; }                \
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }     \
    static CTClass* CreateObject() { return CTCreateClassObject<Class>(); }     \
                                                                                \
private:                                                                        \
    static const CTType ms_ClassType
