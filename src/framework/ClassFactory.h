#pragma once

#include "framework/Unknown.h"
#include "plexa/Framework.h"

#include <map>
#include <mutex>

// Factories are not counted in the module: only their locks and what they make keep it loaded.
template <class T>
class ClassFactory : public Extends<ComRoot, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    {
        return CreateInstanceOf<T>(outer, iid, object);
    }

    HRESULT LockServer(BOOL lock) noexcept override
    {
        ModuleObjectCount += lock ? 1 : -1;
        return S_OK;
    }
};

// Hands each thread one shared instance.
template <class T>
class SingletonClassFactory final : public Extends<ClassFactory<T>, ISingleton>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (const ComPtr<T> instance = ThreadInstance())
            return instance->QueryInterface(iid, object);

        // Only this thread makes its instance, so no lock is needed while the object is built or given up.
        const auto instance = Make<T>();
        ComPtr<IUnknown> answer;
        RETURN_IF_FAILED(instance->QueryInterface(iid, answer.PutVoid()));
        const std::lock_guard lock(lock_);
        instances_.emplace(GetCurrentThreadId(), instance);
        *object = answer.Detach();
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT ReleaseThreadInstance() noexcept override
    {
        // Declared before the lock, so that the object ends after the lock is left.
        typename Instances::node_type idle;
        const std::lock_guard lock(lock_);
        const auto found = instances_.find(GetCurrentThreadId());
        if (found != instances_.end() && found->second->ReferenceCount() == 1)
            idle = instances_.extract(found);
        return S_OK;
    }

private:
    using Instances = std::map<DWORD, ComPtr<T>>;

    ComPtr<T> ThreadInstance()
    {
        const std::lock_guard lock(lock_);
        const auto found = instances_.find(GetCurrentThreadId());
        return found == instances_.end() ? nullptr : found->second;
    }

    std::mutex lock_;
    Instances instances_;
};
