// Reference counting shared by the hand-written COM fakes, with a global tally of live fakes
// and of reference faults, so any test can assert that it leaked and over-released nothing.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

// Every fake starts with one reference, owned by whoever created it with new. At a count of 0
// it drops what it holds and counts as dead, but its memory stays until CollectDeadFakes, so
// that a Release too many is recorded as a fault instead of touching freed memory, and a test
// can still read what a dead fake recorded (the oldest thousands are freed in long loops).
class FakeComCore {
  public:
    FakeComCore(const FakeComCore&) = delete;
    FakeComCore& operator=(const FakeComCore&) = delete;

    ULONG CoreAddRef();
    ULONG CoreRelease();
    // The current reference count (0 once dead).
    ULONG RefCount() const { return refs_; }
    bool Alive() const { return refs_ > 0; }
    const char* Kind() const { return kind_; }

  protected:
    explicit FakeComCore(const char* kind);
    virtual ~FakeComCore();
    // Called once, when the count reaches 0: release the references the fake holds.
    virtual void OnFinalRelease() {}

  private:
    friend void CollectDeadFakes();
    const char* kind_;
    ULONG refs_ = 1;
};

// IUnknown's counting for a fake implementing Interface; QueryInterface stays with the fake.
template <typename Interface> class FakeCom : public Interface, public FakeComCore {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return CoreAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CoreRelease(); }

  protected:
    explicit FakeCom(const char* kind) : FakeComCore(kind) {}
};

// Fakes created and not yet released to 0.
int LiveFakeCount();
// AddRef or Release calls on fakes already at 0, since the start of the program.
int FakeRefFaultCount();
// The kinds of the live fakes, for failure messages ("FakeOutput FakeDuplication").
std::string LiveFakeKinds();
// Frees the memory of dead fakes; pointers to them must not be used afterwards.
void CollectDeadFakes();

// Declared at the start of a test: when it goes out of scope it fails the test if fakes are
// alive that were not alive at its start, or reference faults happened, then frees dead fakes.
// Release the CaptureContext (ReleaseContext) before the guard ends.
class FakeLeakGuard {
  public:
    FakeLeakGuard();
    ~FakeLeakGuard();
    FakeLeakGuard(const FakeLeakGuard&) = delete;
    FakeLeakGuard& operator=(const FakeLeakGuard&) = delete;

  private:
    int live_;
    int faults_;
};

// Answers a QueryInterface for an interface the fake does not offer.
inline HRESULT NoInterface(void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}
