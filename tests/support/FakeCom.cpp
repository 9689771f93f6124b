// Reference counting and the leak tally of the COM fakes.
#include "support/FakeCom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Shared by all fakes: live counts objects not yet fully released, faults only ever grows, and
// dead owns the released objects until they are deleted.
struct Tally {
    int live = 0;
    int faults = 0;
    std::vector<FakeComCore*> dead;
};

Tally& GetTally() {
    static Tally tally;
    return tally;
}

// Dead fakes kept for fault detection; beyond this many the oldest are freed, so long loops
// (benchmarks) that never collect stay bounded.
constexpr std::size_t kMaxDeadKept = 4096;

std::vector<FakeComCore*>& AllLive() {
    static std::vector<FakeComCore*> live;
    return live;
}

} // namespace

FakeComCore::FakeComCore(const char* kind) : kind_(kind) {
    ++GetTally().live;
    AllLive().push_back(this);
}

FakeComCore::~FakeComCore() = default;

// A count of zero marks a released object whose memory is still held, so late use fails the test
// and leaves the count at zero.
ULONG FakeComCore::CoreAddRef() {
    if (refs_ == 0) {
        ++GetTally().faults;
        ADD_FAILURE() << kind_ << ": AddRef on a released object";
        return 0;
    }
    return ++refs_;
}

ULONG FakeComCore::CoreRelease() {
    if (refs_ == 0) {
        ++GetTally().faults;
        ADD_FAILURE() << kind_ << ": Release on a released object";
        return 0;
    }
    if (--refs_ > 0) {
        return refs_;
    }
    // Runs while the object is still tallied as live but its count is already 0, so an AddRef or
    // Release on itself from here counts as a fault.
    OnFinalRelease();
    Tally& tally = GetTally();
    --tally.live;
    auto& live = AllLive();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Deletion is deferred so that a later stray call can still read refs_ and kind_.
    tally.dead.push_back(this);
    if (tally.dead.size() > kMaxDeadKept) {
        delete tally.dead.front();
        tally.dead.erase(tally.dead.begin());
    }
    return 0;
}

int LiveFakeCount() {
    return GetTally().live;
}

int FakeRefFaultCount() {
    return GetTally().faults;
}

std::string LiveFakeKinds() {
    std::string kinds;
    for (const FakeComCore* fake : AllLive()) {
        if (!kinds.empty()) {
            kinds += ' ';
        }
        kinds += fake->Kind();
    }
    return kinds;
}

void CollectDeadFakes() {
    auto& dead = GetTally().dead;
    for (FakeComCore* fake : dead) {
        delete fake;
    }
    dead.clear();
}

FakeLeakGuard::FakeLeakGuard() : live_(LiveFakeCount()), faults_(FakeRefFaultCount()) {}

// Compares against the counts taken at construction, so fakes alive before the guard are not
// blamed on it. Dead fakes are freed last, after both checks, including those released before the
// guard existed.
FakeLeakGuard::~FakeLeakGuard() {
    EXPECT_EQ(LiveFakeCount(), live_) << "fakes still referenced: " << LiveFakeKinds();
    EXPECT_EQ(FakeRefFaultCount(), faults_) << "fakes released or added to after their end";
    CollectDeadFakes();
}
