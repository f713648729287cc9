#pragma once
// Creation by class name up an object tree: a factory holds named creators and named shared
// objects; a factory object asks its own factory first, then its ancestors', so a subtree can
// override how a named class is made.

#include <map>
#include <string>

#include "zam/TBase.h"

// Named creators and named shared objects.
class CTClassFactory : public CTBase {
public:
    using Creator = void* (*)(const wchar_t* name, void* parameter);

    // 0 when the name already has a creator (the first one stays), else 1.
    int AddCreator(const wchar_t* name, Creator creator);
    // 0 when the name already has an object, else 1; the factory does not own it.
    int AddCreatedObject(const wchar_t* name, void* object);
    int RemoveCreator(const wchar_t* name);
    int RemoveCreatedObject(const wchar_t* name);
    int IsCreatorAvailable(const wchar_t* name) const;
    int IsCreatedObjectAvailable(const wchar_t* name) const;

    // The shared object under name, else what its creator makes, else null.
    virtual void* CreateClassObject(const wchar_t* name, void* parameter) const;

private:
    std::map<std::wstring, Creator> m_creators;
    std::map<std::wstring, void*> m_createdObjects;
};

// Something that may carry a class factory and has a parent to ask when its own has no answer.
class CTFactoryObject {
public:
    CTFactoryObject() = default;
    // A copy shares the factory, with a reference of its own.
    CTFactoryObject(const CTFactoryObject& other) : m_pClassFactory(other.m_pClassFactory) {}
    CTFactoryObject& operator=(const CTFactoryObject& other);
    virtual ~CTFactoryObject() = default;

    virtual CTClassFactory* GetClassFactory() { return m_pClassFactory.Get(); }
    virtual const CTClassFactory* GetClassFactory() const { return m_pClassFactory.Get(); }
    virtual const CTFactoryObject* GetFactoryObjectParent() const = 0;
    virtual CTFactoryObject* GetFactoryObjectParent() = 0;
    // Asks this object's factory, then each ancestor's; the nearest answer wins.
    virtual void* CreateClassObject(const wchar_t* name, void* parameter) const;

    // Takes a reference to factory and drops the one held (null clears).
    void SetClassFactory(CTClassFactory* factory);

    // Make a factory on first need, then delegate; 0 when none could be made.
    int AddCreator(const wchar_t* name, CTClassFactory::Creator creator);
    int AddCreatedObject(const wchar_t* name, void* object);
    int RemoveCreator(const wchar_t* name);
    int RemoveCreatedObject(const wchar_t* name);
    int IsCreatorAvailable(const wchar_t* name) const;
    int IsCreatedObjectAvailable(const wchar_t* name) const;

private:
    CTClassFactory* EnsureClassFactory();

    CTRefPtr<CTClassFactory> m_pClassFactory;   // null until needed
};
