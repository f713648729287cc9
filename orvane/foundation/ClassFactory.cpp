/*
 * Keeps a table from class names to creator functions and makes objects by looking the name up; a
 * null name fails in each method.
 */
#include "orvane/foundation/ClassFactory.h"

#include <string_view>

int CClassFactory::AddCreator(const wchar_t* name, Creator creator)
{
    if (name == nullptr || creator == nullptr)
        return 0;
    // The table copies the name, and emplace leaves an existing entry untouched.
    return m_creators.emplace(name, creator).second ? 1 : 0;
}

int CClassFactory::RemoveCreator(const wchar_t* name)
{
    if (name == nullptr)
        return 0;
    const auto it = m_creators.find(std::wstring_view(name));
    if (it == m_creators.end())
        return 0;
    m_creators.erase(it);
    return 1;
}

int CClassFactory::IsCreatorAvailable(const wchar_t* name) const
{
    return name != nullptr && m_creators.contains(std::wstring_view(name)) ? 1 : 0;
}

void* CClassFactory::CreateClassObject(const wchar_t* name, void* parent)
{
    if (name == nullptr)
        return nullptr;
    const auto it = m_creators.find(std::wstring_view(name));
    // The creator gets the name too, so one function can serve several classes.
    return it != m_creators.end() ? it->second(name, parent) : nullptr;
}
