// Writing shots in the background: the hotkey thread hands over finished jobs, writer threads
// encode and write them, and their lines come out in the order the shots were taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/ShotJob.h"
#include "output/ShotWrite.h"

// Memory that shots not yet written may hold together: their pixels and what their writes hold
// (ShotHeldBytes).
constexpr std::uint64_t kDefaultShotMemoryLimit = std::uint64_t(1) << 30;

// min(4, cores - 1), at least 1: the hotkey thread keeps a core of its own.
unsigned DefaultShotWriters();

class ShotQueue {
  public:
    // writers threads (at least 1), each in its own COM apartment.
    // beforeWrite, when set, runs on the writer thread before each shot is written.
    ShotQueue(unsigned writers, std::uint64_t memoryLimit,
              std::function<void(const ShotJob&)> beforeWrite = nullptr);
    // Finishes every shot handed over.
    ~ShotQueue();
    ShotQueue(const ShotQueue&) = delete;
    ShotQueue& operator=(const ShotQueue&) = delete;

    // Waits until bytes more fit beside the shots not yet written, or nothing is held any more,
    // printing the queue-full line once when it has to wait, and holds them for the capture that
    // follows (one at a time: the hotkey thread's). False when Stop came first: the shot is then
    // not to be taken, and nothing is held for it.
    bool WaitForRoom(std::uint64_t bytes);

    // Once the capture knows the frame it took: holds bytes for it instead of what WaitForRoom
    // guessed, waiting first when they do not fit (the first shot of a monitor, a new size or
    // HDR mode), so the bound is never passed. Does not wait once the queue is abandoned: the
    // shot is then named at Submit.
    void ReserveTaken(std::uint64_t bytes);

    // Hands a taken shot over; it is written after the ones handed over before it started, and
    // its lines come after theirs, all of a shot's lines together. What was held for its capture
    // becomes the shot's own. Once abandoned, the shot is named as not written instead.
    void Submit(ShotJob job);

    // Gives the capture since WaitForRoom the pixel buffers a written shot handed back, if any, so
    // that its read-back lands in pages already touched instead of new ones; they stay counted
    // until the shot is handed over.
    void LendSpareBuffers(ShotJob* job);

    // The capture since WaitForRoom gave no shot; what was held for it is let go.
    void CancelCapture();

    // The name the capture since WaitForRoom would take, read at its press (with the partner
    // suffix of its original): a capture still going when an abandonment's grace is over (a
    // device being made again, acquisition time-outs) is named by it, with the shots before it,
    // and its Submit then names nothing.
    void NameCapture(std::wstring path, std::wstring partnerSuffix);

    // No more shots will be taken: wakes a WaitForRoom. Shots handed over are still written.
    void Stop();

    // Shots handed over whose writing has not ended, and a capture in progress.
    std::size_t Unwritten() const;

    // Prints how many shots are left to write, when some are, counted under the lock so that no
    // shot's line comes between the count and the line.
    void SayUnwritten();

    // True once every shot handed over has been written or has failed, and no capture is in
    // progress, within ms.
    bool WaitUntilWritten(unsigned ms);

    // Waits until every shot handed over has been written, failed or abandoned, and ends the
    // writer threads.
    void Finish();

    // Stops at once: the queue counts as abandoned before any write is told to stop (a write that
    // sees the stop is then only named, never printed on its own), every write of the process is
    // then abandoned (AbandonShotWrites), writes in progress and a capture in
    // progress get up to graceMs to end, the lines of shots already written are printed in
    // order, and every other shot is named as not written, once, by the name it would have had;
    // a capture still going is named last, by its name at the press (NameCapture).
    void Abandon(unsigned graceMs);

    // For tests: runs in Abandon on its thread, without the lock, once the writes have been told
    // to stop: a write that saw the stop may end its shot there.
    void SetAbandonHookForTesting(std::function<void()> hook) { abandonHook_ = std::move(hook); }

    std::uint64_t HeldBytes() const;
    std::uint64_t PeakHeldBytes() const;

  private:
    struct Entry {
        std::uint64_t sequence = 0;
        std::uint64_t bytes = 0; // counted for the shot until its write ends
        ShotJob job;
    };
    // Where a shot not written would have gone.
    struct Target {
        std::wstring path;
        std::wstring partnerSuffix;
    };
    // A shot whose writing has ended, until its lines are printed.
    struct Finished {
        bool abandoned = false; // stopped by an abandonment: named as not written
        Target target;
        std::vector<std::string> lines;
    };

    // A written shot's pixel buffers, kept for the next capture.
    struct Spare {
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint16_t> pqPixels;
    };

    void Work();
    // With the lock held: the capture in progress holds nothing any more (its reserve and the
    // spare buffers it took).
    void ForgetCapture();
    // With the lock held: the spare buffers move to out (freed by the caller once the lock is let
    // go) and are no longer counted.
    void TakeSpare(Spare* out);
    // Lets the spare buffers go when they are what keeps bytes from fitting; the lock is held.
    void DropSpareFor(std::uint64_t bytes, Spare* out);
    // Writes one shot in buffers (a writer's own, or none) and records its lines; called without
    // the lock. The shot's count goes, and what the buffers keep is counted instead until the
    // writer's next shot or their release; returns that.
    std::uint64_t Write(Entry& entry, ShotWriteBuffers* buffers);
    // Prints the lines of finished shots that are next in order; the lock is held.
    void PrintInOrder();
    // The not-written line of each target, in order, each by the name it would have had.
    static std::vector<std::string> NotWrittenLines(const std::vector<Target>& targets);
    // A shot takes its numbered name only after every shot of the same name taken before it has
    // taken its own (or failed), so that numbers follow the presses; other names do not wait.
    void WaitForNamingTurn(std::uint64_t sequence);
    void EndNamingTurn(std::uint64_t sequence);

    const std::uint64_t limit_;
    const std::function<void(const ShotJob&)> beforeWrite_;
    std::function<void()> abandonHook_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;
    std::map<std::uint64_t, Target> inProgress_; // by sequence: the shot's file
    std::map<std::uint64_t, Finished> finished_;
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextToPrint_ = 0;
    std::map<std::uint64_t, std::wstring> unnamed_; // by sequence: shots yet to take a name
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
    std::uint64_t reserved_ = 0; // held for the capture in progress
    Spare spare_;                // one shot's buffers at most: a burst is bound by its writers
    std::uint64_t spareBytes_ = 0;
    std::uint64_t lentBytes_ = 0; // the spare buffers the capture in progress took
    bool capturing_ = false;
    Target pressTarget_;      // the capture's name at its press, when given
    bool pressNamed_ = false; // named by an abandonment while it was still going
    bool stopping_ = false;
    bool abandoned_ = false;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};
