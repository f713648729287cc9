#pragma once
// Named pointers that other parts of the system attach to an object. Keys are compared by
// address, never by content: use static constant texts as keys. The holder does not own the data.

#include <map>

class CTUserDataHolder {
public:
    CTUserDataHolder() = default;
    CTUserDataHolder(const CTUserDataHolder& other) = default;
    // Empties this holder without calling OnRemoveUserData, then copies the other's entries.
    CTUserDataHolder& operator=(const CTUserDataHolder& other);
    // Runs RemoveAllUserData with the holder's own (empty) hook: a derived class that needs its
    // hook for the remaining entries calls RemoveAllUserData in its own destructor.
    virtual ~CTUserDataHolder();

    // Returns the data stored before under key (null when none) and stores the new data.
    void* SetUserData(const wchar_t* key, void* data);
    void* GetUserData(const wchar_t* key) const;
    // Calls OnRemoveUserData, takes the entry off and returns its data; null when absent.
    void* RemoveUserData(const wchar_t* key);
    // Calls OnRemoveUserData for every entry in ascending key address order, then empties.
    void RemoveAllUserData();

protected:
    // std::less on pointers: ordered by address.
    using UserDataMap = std::map<const wchar_t*, void*>;

    virtual void AddUserDataAt(const wchar_t* key, void* data);
    virtual void* GetUserDataAt(UserDataMap::iterator position, const wchar_t* key);
    virtual void* GetUserDataAt(UserDataMap::const_iterator position, const wchar_t* key) const;
    virtual void DeleteUserDataAt(UserDataMap::iterator position, const wchar_t* key);
    // Called before an entry is taken off; does nothing here.
    virtual void OnRemoveUserData(const wchar_t* key, void* data);

private:
    UserDataMap m_userData;
};
