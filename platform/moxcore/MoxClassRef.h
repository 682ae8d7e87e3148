#pragma once
// Host interface references: a shared reference to an object that offers
// interfaces by type name, the typed cast that asks it for one, and the
// host's null-pointer exception and top-level call guard.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace moxcore::debug {

// The host's name of an interface type: its kTypeName.
template <class I>
const char* GetTypeName() {
    return I::kTypeName;
}

}  // namespace moxcore::debug

namespace moxcore::config {

class NullPtrException : public std::runtime_error {
public:
    explicit NullPtrException(const std::string& typeName) : std::runtime_error("null pointer: " + typeName), m_TypeName(typeName) {}
    const std::string& GetTypeName() const { return m_TypeName; }

private:
    std::string m_TypeName;
};

[[noreturn]] void DoThrowNullPtrException(const char* typeName);

// Runs f; an exception it throws is logged (moxcore::logging::LogException)
// and swallowed. False when f threw.
bool ExecuteTopLevelFunction(const std::function<void()>& f);

}  // namespace moxcore::config

namespace moxcore::classref {

// Asks an object for an interface: found tells whether the object offers
// it, out is the interface pointer (which an object may leave null).
using QueryFn = bool (*)(void* object, const char* typeName, void** out);

class InterfaceRef {
public:
    InterfaceRef() = default;
    // Any object with QueryInterfaceByName(name) -> void* (found when not
    // null), or with QueryInterface(name, void**) -> bool.
    template <class T>
    explicit InterfaceRef(std::shared_ptr<T> object) : m_pObject(std::move(object)), m_Query(&Query<T>) {}

    bool IsEmpty() const { return !m_pObject; }
    void Reset() { m_pObject.reset(); }
    bool QueryByName(const char* typeName, void** out) const {
        *out = nullptr;
        return m_pObject && m_Query(m_pObject.get(), typeName, out);
    }
    const std::shared_ptr<void>& GetObject() const { return m_pObject; }

private:
    template <class T>
    static bool Query(void* object, const char* typeName, void** out) {
        T* t = static_cast<T*>(object);
        if constexpr (requires { t->QueryInterface(typeName, out); }) {
            return t->QueryInterface(typeName, out);
        } else {
            *out = t->QueryInterfaceByName(typeName);
            return *out != nullptr;
        }
    }

    std::shared_ptr<void> m_pObject;
    QueryFn m_Query = nullptr;
};

// The result of a typed cast: whether the object answered, the interface
// pointer, and the reference that keeps the object alive.
template <class I>
struct TypedInterfaceRef {
    bool bFound = false;
    I* pInterface = nullptr;
    std::shared_ptr<void> pObject;
    explicit operator bool() const { return bFound; }
};

// Asks ref's object for I by its type name; consumes ref.
template <class I>
TypedInterfaceRef<I> InterfaceCast(InterfaceRef&& ref) {
    TypedInterfaceRef<I> out;
    void* p = nullptr;
    out.bFound = ref.QueryByName(moxcore::debug::GetTypeName<I>(), &p);
    out.pInterface = static_cast<I*>(p);
    if (out.bFound) out.pObject = ref.GetObject();
    ref.Reset();
    return out;
}

}  // namespace moxcore::classref
