#pragma once

#include "platform/Com.h"

#include <map>
#include <mutex>

// Tells a class's own live objects from other objects that answer the same interface, without asking the object
// anything: each live one registers the pointer to that interface that it hands out, with what stands behind it.
template <class Interface, class Own = Interface>
class KnownObject
{
public:
    KnownObject(Interface* self, Own* own) : self_(self)
    {
        const std::scoped_lock guard(lock_);
        known_.emplace(self_, own);
    }

    explicit KnownObject(Interface* self) requires std::same_as<Interface, Own> : KnownObject(self, self) {}

    ~KnownObject()
    {
        const std::scoped_lock guard(lock_);
        known_.erase(self_);
    }

    KnownObject(const KnownObject&) = delete;
    KnownObject& operator=(const KnownObject&) = delete;

    // What the object registered; null when it is not a live one.
    static Own* Find(Interface* object)
    {
        const std::scoped_lock guard(lock_);
        const auto found = known_.find(object);
        return found == known_.end() ? nullptr : found->second;
    }

private:
    Interface* const self_;
    static inline std::mutex lock_;
    static inline std::map<Interface*, Own*> known_;
};

// The T behind an object, found through the interface that T registers; null when it is not a live T.
template <class T, class Interface>
ComPtr<T> OwnObject(IUnknown* object)
{
    const auto answer = As<Interface>(object);
    return answer && KnownObject<Interface>::Find(answer.Get()) ? ComPtr<T>(static_cast<T*>(answer.Get())) : nullptr;
}
