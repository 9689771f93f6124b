// Background shot writers: a queue of jobs, a bound on their pixel memory, lines in shot order.
#include "output/ShotQueue.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "common/LogLine.h"
#include "output/OutputMessages.h"
#include "output/ShotFile.h"
#include "output/ShotWrite.h"
#include "output/ShotName.h"

unsigned DefaultShotWriters() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

ShotQueue::ShotQueue(unsigned writers, std::uint64_t memoryLimit,
                     std::function<void(const ShotJob&)> beforeWrite)
    : limit_(memoryLimit), beforeWrite_(std::move(beforeWrite)) {
    for (unsigned i = 0; i < std::max(writers, 1u); ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer writers, or none: Submit then writes on the caller's thread.
            break;
        }
    }
}

ShotQueue::~ShotQueue() {
    Finish();
}

bool ShotQueue::WaitForRoom(std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto fits = [&] { return stopping_ || held_ == 0 || held_ + bytes <= limit_; };
    if (!fits()) {
        LogLine(MSG_QUEUE_FULL);
        changed_.wait(lock, fits);
    }
    return !stopping_;
}

void ShotQueue::Submit(ShotJob job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Stopping at once has named every shot; nothing is written any more.
    if (abandoned_) {
        return;
    }
    Entry entry;
    entry.sequence = nextSequence_++;
    entry.job = std::move(job);
    held_ += entry.job.Bytes();
    unnamed_[entry.sequence] = entry.job.path;
    peak_ = std::max(peak_, held_);
    if (threads_.empty()) {
        inProgress_[entry.sequence] = entry.job.path;
        lock.unlock();
        Write(entry);
        return;
    }
    waiting_.push_back(std::move(entry));
    changed_.notify_all();
}

void ShotQueue::Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

std::size_t ShotQueue::Unwritten() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size() + inProgress_.size();
}

bool ShotQueue::WaitUntilWritten(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return waiting_.empty() && inProgress_.empty(); });
}

void ShotQueue::Finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.empty() && inProgress_.empty(); });
        ending_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void ShotQueue::Abandon(unsigned graceMs) {
    AbandonShotWrites();
    std::unique_lock<std::mutex> lock(mutex_);
    abandoned_ = true;
    // A write waiting for its naming turn gives up now.
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(graceMs),
                      [&] { return inProgress_.empty(); });
    // In shot order: what was written is said, everything else is named as not written.
    std::map<std::uint64_t, std::wstring> unwritten = inProgress_;
    for (const Entry& entry : waiting_) {
        unwritten[entry.sequence] = entry.job.path;
    }
    std::vector<std::string> lines;
    {
        LineCollector collect;
        for (std::uint64_t s = nextToPrint_; s < nextSequence_; ++s) {
            const auto done = finished_.find(s);
            if (done != finished_.end() && !done->second.abandoned) {
                collect.lines().insert(collect.lines().end(), done->second.lines.begin(),
                                       done->second.lines.end());
                continue;
            }
            const std::wstring& path = done != finished_.end() ? done->second.path : unwritten[s];
            LogLine(MSG_SHOT_NOT_WRITTEN, ShotPathToUtf8(path).c_str());
        }
        lines = std::move(collect.lines());
    }
    LogLines(lines);
    finished_.clear();
    nextToPrint_ = nextSequence_;
    for (const Entry& entry : waiting_) {
        held_ -= entry.job.Bytes();
        unnamed_.erase(entry.sequence);
    }
    waiting_.clear();
    changed_.notify_all();
}

std::uint64_t ShotQueue::HeldBytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::uint64_t ShotQueue::PeakHeldBytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void ShotQueue::Work() {
    // The next press comes first: its frame is to be taken at once, the writing can wait.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    // The writer's own apartment, for all of its shots.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return ending_ || abandoned_ || !waiting_.empty(); });
            if (waiting_.empty() || abandoned_) {
                break;
            }
            Entry entry = std::move(waiting_.front());
            waiting_.pop_front();
            inProgress_[entry.sequence] = entry.job.path;
            lock.unlock();
            Write(entry);
        }
    }
    CoUninitialize();
}

void ShotQueue::Write(Entry& entry) {
    if (beforeWrite_) {
        beforeWrite_(entry.job);
    }
    Finished finished;
    bool written = false;
    {
        const std::uint64_t sequence = entry.sequence;
        ShotNamingTurn turn([this, sequence] { WaitForNamingTurn(sequence); },
                            [this, sequence] { EndNamingTurn(sequence); });
        LineCollector collect;
        written = WriteShot(entry.job);
        finished.lines = std::move(collect.lines());
    }
    // The pixels go as soon as the files are written.
    const std::uint64_t bytes = entry.job.Bytes();
    entry.job.pixels = {};
    entry.job.pqPixels = {};

    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
    inProgress_.erase(entry.sequence);
    // A shot that ended after the queue was abandoned has already been named. One that fails
    // while it is being abandoned is named with the rest; the abandonment prints for all.
    if (entry.sequence >= nextToPrint_) {
        finished.abandoned = abandoned_ && !written;
        finished.path = std::move(entry.job.path);
        finished_[entry.sequence] = std::move(finished);
        if (!abandoned_) {
            PrintInOrder();
        }
    }
    changed_.notify_all();
}

void ShotQueue::PrintInOrder() {
    for (auto next = finished_.find(nextToPrint_); next != finished_.end();
         next = finished_.find(nextToPrint_)) {
        LogLines(next->second.lines);
        finished_.erase(next);
        ++nextToPrint_;
    }
}

void ShotQueue::WaitForNamingTurn(std::uint64_t sequence) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::wstring& path = unnamed_.at(sequence);
    changed_.wait(lock, [&] {
        return abandoned_ ||
               std::none_of(unnamed_.begin(), unnamed_.find(sequence),
                            [&](const auto& earlier) { return earlier.second == path; });
    });
}

void ShotQueue::EndNamingTurn(std::uint64_t sequence) {
    const std::lock_guard<std::mutex> lock(mutex_);
    unnamed_.erase(sequence);
    changed_.notify_all();
}
