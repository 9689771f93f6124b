// Background shot writers: a queue of jobs, a bound on their pixel memory, lines in shot order.
#include "output/ShotQueue.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "common/LogLine.h"
#include "output/OutputMessages.h"
#include "output/ShotFile.h"
#include "output/ShotWrite.h"
#include "output/ShotName.h"

namespace {

std::uint64_t SpareBytesOf(const std::vector<std::uint8_t>& pixels,
                           const std::vector<std::uint16_t>& pqPixels) {
    return pixels.capacity() + pqPixels.capacity() * sizeof(std::uint16_t);
}

std::string UnwrittenLine(std::size_t left) {
    char line[512];
    std::snprintf(line, sizeof line, MSG_SAVING_REMAINING, static_cast<unsigned>(left));
    return line;
}

} // namespace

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
    Spare dropped; // freed once the lock is let go
    std::unique_lock<std::mutex> lock(mutex_);
    // A capture that never handed its shot over holds nothing any more.
    ForgetCapture();
    // The spare buffers give way to a shot that would not fit beside them.
    const auto fits = [&] {
        return stopping_ || held_ == spareBytes_ || held_ - spareBytes_ + bytes <= limit_;
    };
    if (!fits()) {
        LogLine(MSG_QUEUE_FULL);
        changed_.wait(lock, fits);
    }
    if (stopping_) {
        return false;
    }
    DropSpareFor(bytes, &dropped);
    capturing_ = true;
    pressTarget_ = Target{};
    pressNamed_ = false;
    reserved_ = bytes;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return true;
}

void ShotQueue::ReserveTaken(std::uint64_t bytes) {
    Spare dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    held_ -= reserved_;
    reserved_ = 0;
    // The buffers this capture took stay counted beside its new figure: a read-back that needs
    // more room lets them go only after it has the new.
    const auto fits = [&] {
        return abandoned_ || held_ == spareBytes_ + lentBytes_ ||
               held_ - spareBytes_ + bytes <= limit_;
    };
    if (!fits()) {
        LogLine(MSG_QUEUE_FULL);
        changed_.wait(lock, fits);
    }
    DropSpareFor(bytes, &dropped);
    reserved_ = bytes;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
}

void ShotQueue::LendSpareBuffers(ShotJob* job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_ || spareBytes_ == 0) {
        return;
    }
    job->pixels.swap(spare_.pixels);
    job->pqPixels.swap(spare_.pqPixels);
    spare_ = Spare{};
    lentBytes_ += spareBytes_;
    spareBytes_ = 0;
}

void ShotQueue::ForgetCapture() {
    held_ -= reserved_ + lentBytes_;
    reserved_ = 0;
    lentBytes_ = 0;
}

void ShotQueue::TakeSpare(Spare* out) {
    *out = std::move(spare_);
    spare_ = Spare{};
    held_ -= spareBytes_;
    spareBytes_ = 0;
}

void ShotQueue::DropSpareFor(std::uint64_t bytes, Spare* out) {
    if (spareBytes_ > 0 && held_ + bytes > limit_) {
        TakeSpare(out);
    }
}

void ShotQueue::CancelCapture() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ForgetCapture();
    capturing_ = false;
    changed_.notify_all();
}

void ShotQueue::NameCapture(std::wstring path, std::wstring partnerSuffix) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (capturing_ && !pressNamed_) {
        pressTarget_ = Target{std::move(path), std::move(partnerSuffix)};
    }
}

void ShotQueue::Submit(ShotJob job) {
    std::unique_lock<std::mutex> lock(mutex_);
    ForgetCapture();
    capturing_ = false;
    changed_.notify_all();
    // Stopping at once has named every shot before it; this one is named now, unless it was
    // named by its press, and nothing is written any more.
    if (abandoned_) {
        if (!pressNamed_) {
            LogLines(NotWrittenLines({Target{job.path, ShotPartnerSuffix(job)}}));
        }
        return;
    }
    Entry entry;
    entry.sequence = nextSequence_++;
    entry.job = std::move(job);
    entry.bytes = ShotHeldBytes(entry.job);
    held_ += entry.bytes;
    unnamed_[entry.sequence] = entry.job.path;
    peak_ = std::max(peak_, held_);
    if (threads_.empty()) {
        inProgress_[entry.sequence] = Target{entry.job.path, ShotPartnerSuffix(entry.job)};
        lock.unlock();
        Write(entry, nullptr);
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
    return waiting_.size() + inProgress_.size() + (capturing_ ? 1 : 0);
}

void ShotQueue::SayUnwritten() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t left = waiting_.size() + inProgress_.size() + (capturing_ ? 1 : 0);
    if (left > 0) {
        // Lines leave through the printer, so the console cannot hold the lock up.
        LogLines({UnwrittenLine(left)});
    }
}

bool ShotQueue::WaitUntilWritten(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return waiting_.empty() && inProgress_.empty() && !capturing_;
    });
}

void ShotQueue::Finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.empty() && inProgress_.empty(); });
        ForgetCapture();
        capturing_ = false;
        ending_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // No capture follows: the spare buffers go too.
    Spare dropped;
    const std::lock_guard<std::mutex> lock(mutex_);
    TakeSpare(&dropped);
}

void ShotQueue::Abandon(unsigned graceMs) {
    {
        // Abandoned before any write learns of the stop: a write that sees it can only be named,
        // with the others, by the names they would have had together.
        const std::lock_guard<std::mutex> hold(mutex_);
        abandoned_ = true;
    }
    // A process-wide flag, told without the lock: a write that sees it may end meanwhile.
    AbandonShotWrites();
    if (abandonHook_) {
        abandonHook_();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A write waiting for its naming turn gives up now; a capture waiting for room goes on.
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(graceMs),
                      [&] { return inProgress_.empty() && !capturing_; });
    // In shot order: what was written is said, everything else is named as not written.
    std::map<std::uint64_t, Target> unwritten = inProgress_;
    for (const Entry& entry : waiting_) {
        unwritten[entry.sequence] = Target{entry.job.path, ShotPartnerSuffix(entry.job)};
    }
    std::vector<std::string> lines;
    std::vector<Target> names;
    const auto flushNames = [&] {
        const std::vector<std::string> named = NotWrittenLines(names);
        lines.insert(lines.end(), named.begin(), named.end());
        names.clear();
    };
    for (std::uint64_t s = nextToPrint_; s < nextSequence_; ++s) {
        const auto done = finished_.find(s);
        if (done != finished_.end() && !done->second.abandoned) {
            flushNames();
            lines.insert(lines.end(), done->second.lines.begin(), done->second.lines.end());
            continue;
        }
        names.push_back(done != finished_.end() ? done->second.target : unwritten[s]);
    }
    // The latest press, whose capture outlived the grace.
    if (capturing_ && !pressNamed_ && !pressTarget_.path.empty()) {
        names.push_back(pressTarget_);
        pressNamed_ = true;
    }
    flushNames();
    LogLines(lines);
    finished_.clear();
    nextToPrint_ = nextSequence_;
    for (const Entry& entry : waiting_) {
        held_ -= entry.bytes;
        unnamed_.erase(entry.sequence);
    }
    waiting_.clear();
    changed_.notify_all();
}

std::vector<std::string> ShotQueue::NotWrittenLines(const std::vector<Target>& targets) {
    std::vector<std::string> lines;
    std::vector<std::wstring> claimed;
    for (const Target& target : targets) {
        claimed.push_back(FirstFreeShotName(target.path, target.partnerSuffix, claimed));
        char line[4096];
        std::snprintf(line, sizeof line, MSG_SHOT_NOT_WRITTEN,
                      ShotPathToUtf8(claimed.back()).c_str());
        lines.emplace_back(line);
    }
    return lines;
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
        // Kept while shots follow one another; each shot's count covers what it fits them to.
        ShotWriteBuffers buffers;
        std::uint64_t kept = 0; // counted for the buffers between two shots
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (waiting_.empty() && kept > 0) {
                // Nothing to write next: the buffers go before the writer sleeps, outside the
                // lock, so that an idle tool holds no encoder memory.
                lock.unlock();
                buffers.Release();
                lock.lock();
                held_ -= kept;
                kept = 0;
                changed_.notify_all();
                continue;
            }
            changed_.wait(lock, [&] { return ending_ || abandoned_ || !waiting_.empty(); });
            if (waiting_.empty() || abandoned_) {
                break;
            }
            Entry entry = std::move(waiting_.front());
            waiting_.pop_front();
            inProgress_[entry.sequence] = Target{entry.job.path, ShotPartnerSuffix(entry.job)};
            // The shot's own count covers the buffers from here on: its write first fits them.
            held_ -= kept;
            kept = 0;
            lock.unlock();
            kept = Write(entry, &buffers);
        }
        buffers.Release();
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ -= kept;
        changed_.notify_all();
    }
    CoUninitialize();
}

std::uint64_t ShotQueue::Write(Entry& entry, ShotWriteBuffers* buffers) {
    Finished finished;
    finished.target = Target{entry.job.path, ShotPartnerSuffix(entry.job)};
    bool written = false;
    try {
        if (beforeWrite_) {
            beforeWrite_(entry.job);
        }
        const std::uint64_t sequence = entry.sequence;
        ShotNamingTurn turn([this, sequence] { WaitForNamingTurn(sequence); },
                            [this, sequence] { EndNamingTurn(sequence); });
        LineCollector collect;
        written = WriteShot(entry.job, buffers);
        finished.lines = std::move(collect.lines());
    } catch (const std::exception& error) {
        // Whatever ran out (memory for lines or chunks, most likely) fails this shot alone; its
        // temporary file went with the unwinding.
        written = false;
        finished.lines.clear();
        try {
            char line[4096];
            std::snprintf(line, sizeof line, MSG_SHOT_WRITE_ERROR,
                          dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                              ? MSG_REASON_NO_MEMORY
                              : MSG_REASON_INTERNAL,
                          ShotPathToUtf8(entry.job.path).c_str());
            finished.lines.emplace_back(line);
        } catch (const std::exception&) {
            // Not even the line fits: the shot goes without one.
        }
    }
    // The pixels go as soon as the files are written, to the next capture when there is room for
    // them and none are kept yet (they are freed after the lock otherwise).
    const std::uint64_t bytes = entry.bytes;
    Spare returned{std::move(entry.job.pixels), std::move(entry.job.pqPixels)};
    entry.job.pixels = {};
    entry.job.pqPixels = {};
    const std::uint64_t returnedBytes = SpareBytesOf(returned.pixels, returned.pqPixels);
    const std::uint64_t kept = buffers != nullptr ? buffers->HeldBytes() : 0;

    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = held_ - bytes + kept;
    if (spareBytes_ == 0 && returnedBytes > 0 && !ending_ && !abandoned_ &&
        held_ + returnedBytes <= limit_) {
        spare_ = std::move(returned);
        returned = Spare{};
        spareBytes_ = returnedBytes;
        held_ += spareBytes_;
        peak_ = std::max(peak_, held_);
    }
    inProgress_.erase(entry.sequence);
    unnamed_.erase(entry.sequence);
    // A shot that ended after the queue was abandoned has already been named. One stopped by an
    // abandonment is named with the rest, or in its place when the stop came from elsewhere; its
    // stopped write has nothing to say.
    if (entry.sequence >= nextToPrint_) {
        finished.abandoned = !written && (abandoned_ || ShotWritesAbandoned());
        if (finished.abandoned) {
            finished.lines.clear();
        }
        finished_[entry.sequence] = std::move(finished);
        if (!abandoned_) {
            PrintInOrder();
        }
    }
    changed_.notify_all();
    return kept;
}

void ShotQueue::PrintInOrder() {
    for (auto next = finished_.find(nextToPrint_); next != finished_.end();
         next = finished_.find(nextToPrint_)) {
        // Given to the printer under the lock, which keeps the order of the shots; the printer
        // writes them without it.
        LogLines(next->second.abandoned ? NotWrittenLines({next->second.target})
                                        : next->second.lines);
        finished_.erase(next);
        ++nextToPrint_;
    }
}

void ShotQueue::WaitForNamingTurn(std::uint64_t sequence) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::wstring& path = unnamed_.at(sequence);
    changed_.wait(lock, [&] {
        return abandoned_ ||
               std::none_of(unnamed_.begin(), unnamed_.find(sequence), [&](const auto& earlier) {
                   return SameFileName(earlier.second, path);
               });
    });
}

void ShotQueue::EndNamingTurn(std::uint64_t sequence) {
    const std::lock_guard<std::mutex> lock(mutex_);
    unnamed_.erase(sequence);
    changed_.notify_all();
}
