// Reference counting of CEF objects: CefBase, CefRefPtr and IMPLEMENT_REFCOUNTING.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

// Every CEF interface derives virtually from CefBase, so an object that implements several
// interfaces has one count.
class CefBase {
public:
    // AddRef and Release are const so that a reference can be taken or dropped through a pointer
    // to const.
    virtual void AddRef() const = 0;
    // With IMPLEMENT_REFCOUNTING, true means the last reference went and the object is already
    // deleted.
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    // Protected, so no code outside can delete an object through a CefBase pointer; the count
    // decides when it goes.
    virtual ~CefBase() {}
};

// An atomic reference count, embedded by IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    // Starts at zero: the first CefRefPtr that takes the object brings it to one.
    CefRefCount() : count_(0) {}
    void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference.
    bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // Acquire pairs with Release's acq_rel, so a thread that sees one also sees what other owners
    // wrote before they let go.
    bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int> count_;
};

// Each class that uses this gets its own count; the delete goes through ClassName, so that class's
// destructor runs when the count falls from one to zero.
#define IMPLEMENT_REFCOUNTING(ClassName)                               \
public:                                                                \
    void AddRef() const override { ref_count_.AddRef(); }              \
    bool Release() const override {                                    \
        if (ref_count_.Release()) {                                    \
            delete static_cast<const ClassName*>(this);                \
            return true;                                               \
        }                                                              \
        return false;                                                  \
    }                                                                  \
    bool HasOneRef() const override { return ref_count_.HasOneRef(); } \
                                                                       \
private:                                                               \
    CefRefCount ref_count_

// A smart pointer that holds one reference to a CefBase-derived object.
template <class T>
class CefRefPtr {
public:
    CefRefPtr() : ptr_(nullptr) {}
    CefRefPtr(std::nullptr_t) : ptr_(nullptr) {}
    // A raw pointer taken here gains a reference, so an object made with new and handed straight
    // in starts at a count of one.
    CefRefPtr(T* p) : ptr_(p) {
        if (ptr_) ptr_->AddRef();
    }
    CefRefPtr(const CefRefPtr<T>& r) : CefRefPtr(r.ptr_) {}
    template <typename U>
    CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
    // Moving takes the reference over without touching the count and leaves the source null.
    CefRefPtr(CefRefPtr<T>&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
    ~CefRefPtr() {
        if (ptr_) ptr_->Release();
    }

    T* get() const { return ptr_; }
    operator T*() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // AddRef comes before the old Release so that assigning the pointer already held cannot delete
    // it in between.
    CefRefPtr<T>& operator=(T* p) {
        if (p) p->AddRef();
        T* old = ptr_;
        ptr_ = p;
        if (old) old->Release();
        return *this;
    }
    CefRefPtr<T>& operator=(const CefRefPtr<T>& r) { return *this = r.ptr_; }
    template <typename U>
    CefRefPtr<T>& operator=(const CefRefPtr<U>& r) {
        return *this = r.get();
    }
    // Swapping hands the old object to r, which releases it when r goes.
    CefRefPtr<T>& operator=(CefRefPtr<T>&& r) noexcept {
        std::swap(ptr_, r.ptr_);
        return *this;
    }
    CefRefPtr<T>& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

private:
    T* ptr_;
};
