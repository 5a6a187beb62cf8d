#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Objects that serve one caller at a time, such as senders that remember the headers of their last answer, lent to
// callers on several threads: each borrower has one to itself, made when none is free, and gives it back when done.
template <class T>
class LendingPool
{
public:
    class Loan
    {
    public:
        Loan(LendingPool& pool, T object, unsigned generation)
            : pool_(&pool), object_(std::move(object)), generation_(generation)
        {
        }
        Loan(Loan&& other) noexcept
            : pool_(std::exchange(other.pool_, nullptr)), object_(std::move(other.object_)),
              generation_(other.generation_)
        {
        }
        Loan& operator=(Loan&&) = delete;
        ~Loan()
        {
            if (pool_)
                pool_->GiveBack(std::move(object_), generation_);
        }

        T& operator*() noexcept { return object_; }
        T& operator->() noexcept { return object_; }

    private:
        LendingPool* pool_;
        T object_;
        unsigned generation_;
    };

    // "make" may throw, and then Borrow throws the same.
    explicit LendingPool(std::function<T()> make) : make_(std::move(make)) {}

    // The first object lent is this one.
    LendingPool(std::function<T()> make, T first) : make_(std::move(make)), free_{std::move(first)} {}

    Loan Borrow()
    {
        std::unique_lock lock(lock_);
        const unsigned generation = generation_;
        if (!free_.empty())
        {
            T object = std::move(free_.back());
            free_.pop_back();
            return Loan(*this, std::move(object), generation);
        }
        lock.unlock();
        return Loan(*this, make_(), generation);
    }

    // What is lent from now on is made anew; what is out now is dropped when it comes back.
    void Renew()
    {
        std::vector<T> dropped;
        const std::lock_guard lock(lock_);
        ++generation_;
        dropped.swap(free_);
    }

private:
    void GiveBack(T object, unsigned generation) noexcept
    try
    {
        const std::lock_guard lock(lock_);
        if (generation == generation_)
            free_.push_back(std::move(object));
    }
    catch (...)
    {
        // One object fewer to lend.
    }

    const std::function<T()> make_;
    std::mutex lock_;
    std::vector<T> free_;
    unsigned generation_ = 0;
};
