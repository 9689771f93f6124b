// A fake that stands in for any interface of a record and notes when it is released, for tests
// of the order in which a record's fields are given back.
#pragma once

#include <vector>

#include "support/FakeCom.h"

// The release functions call nothing but IUnknown::Release, whose place in the table is the same
// in every COM interface.
class ReleaseRecorder : public FakeCom<IUnknown> {
  public:
    ReleaseRecorder(int id, std::vector<int>& order)
        : FakeCom("ReleaseRecorder"), id_(id), order_(order) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        return NoInterface(object);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        order_.push_back(id_);
        return FakeCom::Release();
    }

  private:
    int id_;
    std::vector<int>& order_;
};

// Puts a recorder with this id into field when set, else leaves it null.
template <typename T> void SetRecorded(T*& field, bool set, int id, std::vector<int>& order) {
    field = set ? reinterpret_cast<T*>(static_cast<IUnknown*>(new ReleaseRecorder(id, order)))
                : nullptr;
}

// The ids of the fields that were set, from the last to the first: the order they must go in.
inline std::vector<int> LastFieldFirst(const std::vector<bool>& set) {
    std::vector<int> expected;
    for (int id = static_cast<int>(set.size()); id >= 1; --id) {
        if (set[id - 1]) {
            expected.push_back(id);
        }
    }
    return expected;
}
