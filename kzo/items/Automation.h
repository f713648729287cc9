#pragma once
// The automation layer through which the model drives an outside measurement program by its
// object names and method ids. A server registered at run time makes the objects; without one
// every object creation fails, so the callers report that the program is not available.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "kzo/model/ILUtility.h"

class IAutomationObject;

// One argument or result of an automation method.
using CAutomationValue = std::variant<std::monostate, bool, int16_t, int32_t, uint32_t, uint64_t, float,
                                      std::wstring, std::shared_ptr<IAutomationObject>, SAutomationValue>;

// An object of the outside program. Calls come from the thread that created the object.
class IAutomationObject {
public:
    virtual ~IAutomationObject() = default;
    // Calls the method; false when the call fails or the program raised an error.
    virtual bool Invoke(int32_t nDispID, std::span<const CAutomationValue> args, CAutomationValue& result) = 0;
};

class IAutomationServer {
public:
    virtual ~IAutomationServer() = default;
    // A new object of the named kind, or null when the server has none.
    virtual std::shared_ptr<IAutomationObject> CreateObject(std::wstring_view strProgID) = 0;
};

class CAutomation {
public:
    // Null restores the default, which has no objects.
    static void RegisterServer(std::shared_ptr<IAutomationServer> pServer);
    static std::shared_ptr<IAutomationObject> CreateObject(std::wstring_view strProgID);

private:
    static std::mutex s_mutex;
    static std::shared_ptr<IAutomationServer> s_pServer;
};
