/*
 * Keeps the map from class names to type records and answers questions about kinship and creation.
 * A record built with a name enters itself while it is constructed, and a lookup that fails yields
 * one shared null record, so callers get a reference they can always use.
 */
#include "zam/TClass.h"

#include <map>
#include <string>

namespace {

// Made by the first registration, so registrations among static initialisers work in any order.
std::map<std::wstring, const CTType*>& TypeMap()
{
    static std::map<std::wstring, const CTType*> map;
    return map;
}

}  // namespace

CTType::CTType(const CTType* base, const wchar_t* name, Creator creator)
    : m_pszName(name), m_pBase(base), m_pfnCreator(creator)
{
    // The record keeps only the pointer, while the map copies the text as its key; the name must
    // therefore outlive the record.
    if (name)
        TypeMap()[name] = this;
}

CTType::CTType() : m_pszName(L"NoneType"), m_pBase(nullptr), m_pfnCreator(nullptr) {}

int CTType::IsKindOf(const CTType& type) const
{
    for (const CTType* t = this; t; t = t->m_pBase) {
        if (t == &type)
            return 1;
    }
    return 0;
}

CTClass* CTType::CreateObject() const
{
    return m_pfnCreator ? m_pfnCreator() : nullptr;
}

const CTType& CTType::GetType(const wchar_t* name)
{
    if (!name)
        return GetNullType();
    const auto& map = TypeMap();
    const auto it = map.find(name);
    return it == map.end() ? GetNullType() : *it->second;
}

const CTType& CTType::GetNullType()
{
    static const CTType nullType;
    return nullType;
}

const CTType CTClass::ms_ClassType(nullptr, L"CTClass", &CTClass::CreateObject);

CTClass* CTClass::CreateObject()
{
    return CTCreateClassObject<CTClass>();
}
