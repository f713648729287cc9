#pragma once
// A process-wide object made on first use and destroyed on request: the application object, the
// workspace controller and the application's root node.
//
// Threads: Instance and Destroy on the user-interface thread.

#include <memory>

template <class T>
class CSingleTon {
public:
    // Made on the first call.
    static T* Instance()
    {
        if (!s_pInstance)
            s_pInstance.reset(new T());   // NOLINT: the constructors are the derived classes' own
        return s_pInstance.get();
    }
    // Null before the first Instance and after Destroy.
    static T* Peek() { return s_pInstance.get(); }
    // Deletes the object; the next Instance makes a new one.
    static void Destroy() { s_pInstance.reset(); }

    virtual ~CSingleTon() = default;

protected:
    CSingleTon() = default;
    // Copying the base copies nothing: the instance stays the one instance.
    CSingleTon(const CSingleTon&) {}
    CSingleTon& operator=(const CSingleTon&) { return *this; }

private:
    static inline std::unique_ptr<T> s_pInstance;
};
