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
#include <vector>

#include "output/ShotJob.h"

// Pixel memory that shots waiting to be written may hold together.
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
    // printing the queue-full line once when it has to wait. False when Stop came first: the
    // shot is then not to be taken.
    bool WaitForRoom(std::uint64_t bytes);

    // Hands a taken shot over; it is written after the ones handed over before it started, and
    // its lines come after theirs, all of a shot's lines together.
    void Submit(ShotJob job);

    // No more shots will be taken: wakes a WaitForRoom. Shots handed over are still written.
    void Stop();

    // Shots handed over whose writing has not ended.
    std::size_t Unwritten() const;

    // True once every shot handed over has been written or has failed, within ms.
    bool WaitUntilWritten(unsigned ms);

    // Waits until every shot handed over has been written, failed or abandoned, and ends the
    // writer threads.
    void Finish();

    // Stops at once: every write of the process is abandoned (AbandonShotWrites), writes in
    // progress get up to graceMs to remove their temporary files, the lines of shots already
    // written are printed in order, and every other shot is named as not written.
    void Abandon(unsigned graceMs);

    std::uint64_t HeldBytes() const;
    std::uint64_t PeakHeldBytes() const;

  private:
    struct Entry {
        std::uint64_t sequence = 0;
        ShotJob job;
    };
    // A shot whose writing has ended, until its lines are printed.
    struct Finished {
        bool abandoned = false; // failed once the queue was abandoned: named as not written
        std::wstring path;
        std::vector<std::string> lines;
    };

    void Work();
    // Writes one shot and records its lines; called without the lock.
    void Write(Entry& entry);
    // Prints the lines of finished shots that are next in order; the lock is held.
    void PrintInOrder();
    // A shot takes its numbered name only after every shot of the same name taken before it has
    // taken its own (or failed), so that numbers follow the presses; other names do not wait.
    void WaitForNamingTurn(std::uint64_t sequence);
    void EndNamingTurn(std::uint64_t sequence);

    const std::uint64_t limit_;
    const std::function<void(const ShotJob&)> beforeWrite_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;
    std::map<std::uint64_t, std::wstring> inProgress_; // by sequence: the shot's file
    std::map<std::uint64_t, Finished> finished_;
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextToPrint_ = 0;
    std::map<std::uint64_t, std::wstring> unnamed_; // by sequence: shots yet to take a name
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
    bool stopping_ = false;
    bool abandoned_ = false;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};
