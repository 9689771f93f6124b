// Releasing COM interface pointers: the one place that pairs Release with clearing the pointer.
#pragma once

// Releases *p if it holds an object and sets it to null, so a field never dangles.
template <typename T> inline void SafeRelease(T*& p) {
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// Owns one reference to a temporary interface for the length of a scope.
// The pointer stays a plain interface pointer so it can be handed to out-parameters with put().
template <typename T> class ComTemp {
  public:
    ComTemp() = default;
    explicit ComTemp(T* p) : ptr_(p) {}
    ~ComTemp() { SafeRelease(ptr_); }
    ComTemp(const ComTemp&) = delete;
    ComTemp& operator=(const ComTemp&) = delete;

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Releases what is held, then hands out the address for a call that creates a new object.
    T** put() {
        SafeRelease(ptr_);
        return &ptr_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() { SafeRelease(ptr_); }
    // Gives the reference away to the caller.
    T* detach() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

  private:
    T* ptr_ = nullptr;
};
