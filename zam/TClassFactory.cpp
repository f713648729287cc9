/*
 * Answers requests for a class by name from two maps, one of creators and one of shared objects,
 * and passes unanswered requests up a chain of parents. Adding makes a factory on first need;
 * removing and asking work only with a factory that is already there.
 */
#include "zam/TClassFactory.h"

#include <new>

int CTClassFactory::AddCreator(const wchar_t* name, Creator creator)
{
    if (!name || !creator)
        return 0;
    // try_emplace leaves an existing entry alone, so a creator can be changed only by removing the
    // name first.
    return m_creators.try_emplace(name, creator).second ? 1 : 0;
}

int CTClassFactory::AddCreatedObject(const wchar_t* name, void* object)
{
    if (!name)
        return 0;
    return m_createdObjects.try_emplace(name, object).second ? 1 : 0;
}

int CTClassFactory::RemoveCreator(const wchar_t* name)
{
    return name && m_creators.erase(name) ? 1 : 0;
}

int CTClassFactory::RemoveCreatedObject(const wchar_t* name)
{
    return name && m_createdObjects.erase(name) ? 1 : 0;
}

int CTClassFactory::IsCreatorAvailable(const wchar_t* name) const
{
    return name && m_creators.contains(name) ? 1 : 0;
}

int CTClassFactory::IsCreatedObjectAvailable(const wchar_t* name) const
{
    return name && m_createdObjects.contains(name) ? 1 : 0;
}

void* CTClassFactory::CreateClassObject(const wchar_t* name, void* parameter) const
{
    if (!name)
        return nullptr;
    // A shared object wins over a creator of the same name. The entry ends the lookup here even if
    // its pointer is null, and the walk in CTFactoryObject then goes on to the parent.
    if (const auto it = m_createdObjects.find(name); it != m_createdObjects.end())
        return it->second;
    if (const auto it = m_creators.find(name); it != m_creators.end())
        return it->second(name, parameter);
    return nullptr;
}

CTFactoryObject& CTFactoryObject::operator=(const CTFactoryObject& other)
{
    if (this != &other)
        SetClassFactory(other.m_pClassFactory.Get());
    return *this;
}

void CTFactoryObject::SetClassFactory(CTClassFactory* factory)
{
    if (factory != m_pClassFactory.Get())
        m_pClassFactory = CTRefPtr<CTClassFactory>(factory);
}

CTClassFactory* CTFactoryObject::EnsureClassFactory()
{
    if (!m_pClassFactory) {
        try {
            // Sharing is by reference: a copy made after this point uses the same factory, so a
            // name added through one is seen through the other.
            SetClassFactory(new CTClassFactory);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return m_pClassFactory.Get();
}

void* CTFactoryObject::CreateClassObject(const wchar_t* name, void* parameter) const
{
    for (const CTFactoryObject* object = this; object; object = object->GetFactoryObjectParent()) {
        if (const CTClassFactory* factory = object->GetClassFactory()) {
            // A factory that lacks the name and a creator that returned null look alike here; both
            // hand the request to the parent.
            if (void* created = factory->CreateClassObject(name, parameter))
                return created;
        }
    }
    return nullptr;
}

int CTFactoryObject::AddCreator(const wchar_t* name, CTClassFactory::Creator creator)
{
    CTClassFactory* factory = EnsureClassFactory();
    return factory ? factory->AddCreator(name, creator) : 0;
}

int CTFactoryObject::AddCreatedObject(const wchar_t* name, void* object)
{
    CTClassFactory* factory = EnsureClassFactory();
    return factory ? factory->AddCreatedObject(name, object) : 0;
}

int CTFactoryObject::RemoveCreator(const wchar_t* name)
{
    // No factory means nothing was registered on this object, so 0 is the answer and none is made
    // for it.
    CTClassFactory* factory = GetClassFactory();
    return factory ? factory->RemoveCreator(name) : 0;
}

int CTFactoryObject::RemoveCreatedObject(const wchar_t* name)
{
    CTClassFactory* factory = GetClassFactory();
    return factory ? factory->RemoveCreatedObject(name) : 0;
}

int CTFactoryObject::IsCreatorAvailable(const wchar_t* name) const
{
    const CTClassFactory* factory = GetClassFactory();
    return factory ? factory->IsCreatorAvailable(name) : 0;
}

int CTFactoryObject::IsCreatedObjectAvailable(const wchar_t* name) const
{
    const CTClassFactory* factory = GetClassFactory();
    return factory ? factory->IsCreatedObjectAvailable(name) : 0;
}
