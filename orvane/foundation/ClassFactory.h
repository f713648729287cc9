#pragma once
// Creation of display objects by class name: a table of creator functions, compared
// case-sensitively. The chart model asks the nearest factory up its tree.

#include <map>
#include <string>

#include "orvane/foundation/ClassBase.h"

class CClassFactory : public CClassBase {
public:
    // Makes an object of the named class under parent; null when it cannot.
    using Creator = void* (*)(const wchar_t* name, void* parent);

    // Stores the creator under name; 0 (and the earlier creator stays) when the name has one.
    int AddCreator(const wchar_t* name, Creator creator);
    // 0 when the name has no creator. A class that replaces a creator removes it first.
    int RemoveCreator(const wchar_t* name);
    int IsCreatorAvailable(const wchar_t* name) const;

    // What the creator under name makes, null when there is none.
    virtual void* CreateClassObject(const wchar_t* name, void* parent);

private:
    std::map<std::wstring, Creator, std::less<>> m_creators;
};
