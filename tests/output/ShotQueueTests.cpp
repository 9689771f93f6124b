// The background writers on their own: order of the lines, failures among good shots, the
// memory bound and what the queue holds afterwards.
#include "output/ShotQueue.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ShotTestSupport.h"
#include "common/LogLine.h"
#include "output/PngWriter.h"
#include "output/RunSettings.h"
#include "output/ShotFile.h"
#include "output/ShotWrite.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/WatchedLines.h"

namespace {

const char kStatsTail[] = "（SDR 白应在 200 以上，全白/全黑说明色彩判断有问题）";

std::string Ascii(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class ShotQueueTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    // A w x h shot of one grey level, to be written as name in the test folder.
    ShotJob Job(const std::wstring& name, std::uint8_t level, std::uint32_t w = 8,
                std::uint32_t h = 8, bool stats = true) const {
        ShotJob job;
        job.path = folder_.path() + L"\\" + name;
        job.width = w;
        job.height = h;
        job.pixels.assign(std::size_t(w) * h * 4, level);
        job.stats = stats;
        return job;
    }
    std::string Echo(const std::wstring& name) const {
        return "[+] " + Ascii(folder_.path() + L"\\" + name);
    }
    static std::string Stats(int level) {
        return "[i] 统计 均值=" + std::to_string(level) + ".0 峰值=" + std::to_string(level) +
               "/255" + kStatsTail;
    }

    TempFolder folder_;
};

} // namespace

TEST_F(ShotQueueTest, LinesComeInTheOrderOfTheShotsWhateverOrderTheyAreWrittenIn) {
    // The first shot is held until the second one is on disk, so four writers finish it after
    // the second; the others take what time they take.
    const std::wstring second = folder_.path() + L"\\s1.png";
    bool sideBySide = false;
    LogCapture log;
    {
        ShotQueue queue(4, kDefaultShotMemoryLimit, [&](const ShotJob& job) {
            if (job.path.find(L"s0.png") != std::wstring::npos) {
                sideBySide = WaitUntil(
                    [&] { return GetFileAttributesW(second.c_str()) != INVALID_FILE_ATTRIBUTES; });
            }
        });
        for (int i = 0; i < 6; ++i) {
            queue.Submit(
                Job(L"s" + std::to_wstring(i) + L".png", static_cast<std::uint8_t>(100 + i)));
        }
        queue.Finish();
        EXPECT_EQ(queue.HeldBytes(), 0u);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back(Echo(L"s" + std::to_wstring(i) + L".png"));
        expected.push_back(Stats(100 + i));
    }
    EXPECT_EQ(Lines(log.Take()), expected);
    EXPECT_TRUE(sideBySide) << "the second shot was not written while the first one waited";
}

TEST_F(ShotQueueTest, ShotsOfOneNameAreNumberedInTheOrderTheyWereTaken) {
    // Shots within the same second share their name; the first is held longest, so its write
    // ends last, yet it keeps the plain name and the later ones count on from it.
    LogCapture log;
    {
        ShotQueue queue(3, kDefaultShotMemoryLimit, [](const ShotJob& job) {
            Sleep(static_cast<DWORD>(150 * (103 - job.pixels[0])));
        });
        for (int i = 0; i < 3; ++i) {
            queue.Submit(Job(L"same.png", static_cast<std::uint8_t>(100 + i), 8, 8, false));
        }
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()), (std::vector<std::string>{Echo(L"same.png"), Echo(L"same_2.png"),
                                                           Echo(L"same_3.png")}));
}

TEST_F(ShotQueueTest, AFailedWriteAmongGoodOnesSaysWhyAndLeavesNoFile) {
    LogCapture log;
    {
        // One writer: the commit failure is armed for exactly the second shot.
        ShotQueue queue(1, kDefaultShotMemoryLimit, [](const ShotJob& job) {
            if (job.path.find(L"b.png") != std::wstring::npos) {
                FailNextPngCommitForTesting(static_cast<std::int32_t>(0x80070070));
            }
        });
        queue.Submit(Job(L"a.png", 10, 8, 8, false));
        queue.Submit(Job(L"b.png", 20, 8, 8, false));
        // A folder that does not exist: the writer says so.
        queue.Submit(Job(L"missing\\c.png", 30, 8, 8, false));
        queue.Submit(Job(L"d.png", 40, 8, 8, false));
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{Echo(L"a.png"), "[x] 写 PNG：提交文件失败 hr=0x80070070",
                                        "[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x80070002",
                                        Echo(L"d.png")}));
    EXPECT_EQ(ListFolder(folder_.path()), (std::vector<std::wstring>{L"a.png", L"d.png"}));
}

TEST_F(ShotQueueTest, APressWaitsForRoomOnceAndStopWakesItWithoutAShot) {
    // 8 x 8 x 4 = 256 bytes a shot and what its write holds; two fit.
    const std::uint64_t shot = 256 + ShotWriteBytes(8, 8, false, false);
    EXPECT_EQ(ShotHeldBytes(Job(L"a.png", 1, 8, 8, false)), shot);
    Gate release;
    ShotQueue queue(1, 2 * shot, [&](const ShotJob&) { EXPECT_TRUE(release.Wait()); });
    LogCapture log;
    WatchedLines console;
    std::optional<LinePrinter> printer(std::in_place, console.Writer());
    const std::string full = "[!] 保存队列已满，等待写盘…";
    EXPECT_TRUE(queue.WaitForRoom(shot));
    queue.Submit(Job(L"a.png", 1, 8, 8, false));
    EXPECT_TRUE(queue.WaitForRoom(shot));
    queue.Submit(Job(L"b.png", 2, 8, 8, false));
    EXPECT_EQ(queue.HeldBytes(), 2 * shot);

    // Full: the next press waits until a write makes room.
    std::atomic<bool> roomFound{false};
    std::thread press([&] { roomFound = queue.WaitForRoom(shot); });
    EXPECT_TRUE(console.WaitFor(full)) << "the press did not wait";
    EXPECT_FALSE(roomFound);
    release.Open();
    press.join();
    EXPECT_TRUE(roomFound);
    queue.Finish();
    EXPECT_EQ(queue.HeldBytes(), 0u);
    EXPECT_EQ(queue.PeakHeldBytes(), 2 * shot);

    // A stop while waiting: the press is not to be taken.
    Gate hold;
    ShotQueue held(1, shot, [&](const ShotJob&) { EXPECT_TRUE(hold.Wait()); });
    held.Submit(Job(L"c.png", 3, 8, 8, false));
    std::atomic<int> answer{-1};
    std::thread waiting([&] { answer = held.WaitForRoom(shot) ? 1 : 0; });
    EXPECT_TRUE(console.WaitFor(full, 2)) << "the press did not wait";
    held.Stop();
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    hold.Open();
    held.Finish();

    printer.reset();
    const std::string out = log.Take();
    std::vector<std::string> lines = Lines(out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), full), 2) << out;
    EXPECT_EQ(ListFolder(folder_.path()),
              (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
}

namespace {

bool HasTempIn(const std::wstring& folder) {
    for (const std::wstring& name : ListFolder(folder)) {
        if (name.rfind(L"~zuno-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// The first write to ask whether it may go on once its temporary is in folder opens midWrite and
// waits there until goOn opens.
void HoldTheFirstWriteInItsTemporary(const std::wstring& folder, Gate& midWrite, Gate& goOn) {
    ResumeShotWritesForTesting([folder, &midWrite, &goOn] {
        if (!midWrite.IsOpen() && HasTempIn(folder)) {
            midWrite.Open();
            EXPECT_TRUE(goOn.Wait());
        }
    });
}

// Writes are allowed again when the test ends, whatever it did.
struct ResumeWrites {
    ~ResumeWrites() { ResumeShotWritesForTesting(); }
};

} // namespace

TEST_F(ShotQueueTest, AWriteThatSeesTheStopBeforeTheQueueIsNamedNotDroppedSilently) {
    // The stop reaches the write first, as when the writer asks between two steps of the one
    // that abandons; the write must not count as an ordinary failure, which says nothing.
    ResumeWrites resume;
    Gate midWrite;
    Gate goOn;
    HoldTheFirstWriteInItsTemporary(folder_.path(), midWrite, goOn);
    LogCapture log;
    {
        ShotQueue queue(1, kDefaultShotMemoryLimit);
        queue.Submit(Job(L"a.png", 10, 8, 256, false));
        ASSERT_TRUE(midWrite.Wait());
        AbandonShotWrites();
        goOn.Open();
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{"[x] 未写入：" + Ascii(folder_.path() + L"\\a.png")}));
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
}

TEST_F(ShotQueueTest, AWriteStoppedByTheAbandonIsNamedOnceWhicheverEndsFirst) {
    // Two shots of one second: the first is held in its write, with its temporary on disk, until
    // the abandon has told the writes to stop; the second waits behind it. Either the stopped
    // write ends before the abandon names the shots, or after; both are named once, as they
    // would have been numbered.
    struct Case {
        const char* what;
        bool writeEndsFirst;
    };
    const Case cases[] = {{"the stopped write ends first", true},
                          {"the abandon names them first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResumeWrites resume;
        Gate midWrite;
        Gate goOn;
        HoldTheFirstWriteInItsTemporary(folder_.path(), midWrite, goOn);
        LogCapture log;
        {
            ShotQueue queue(1, kDefaultShotMemoryLimit);
            queue.Submit(Job(L"same.png", 10, 8, 256, false));
            queue.Submit(Job(L"same.png", 20, 8, 8, false));
            ASSERT_TRUE(midWrite.Wait());
            bool ended = !c.writeEndsFirst;
            queue.SetAbandonHookForTesting([&] {
                if (!c.writeEndsFirst) {
                    return;
                }
                // The held write goes on, meets the stop and ends its shot.
                goOn.Open();
                for (int i = 0; i < 2000 && queue.Unwritten() > 1; ++i) {
                    Sleep(10);
                }
                ended = queue.Unwritten() <= 1;
            });
            queue.Abandon(c.writeEndsFirst ? 5000 : 200);
            EXPECT_TRUE(ended) << "the stopped write never ended";
            goOn.Open();
            queue.Finish();
        }
        EXPECT_EQ(Lines(log.Take()),
                  (std::vector<std::string>{"[x] 未写入：" + Echo(L"same.png").substr(4),
                                            "[x] 未写入：" + Echo(L"same_2.png").substr(4)}));
        EXPECT_TRUE(ListFolder(folder_.path()).empty());
    }
}

TEST_F(ShotQueueTest, ACaptureThatOutlivesTheGraceIsNamedByItsPressOnceAfterTheShotsBefore) {
    // One shot of the second is held in its write; the next press's capture is still going (a
    // device being made again) when the grace is over, and ends only later.
    ResumeWrites resume;
    Gate hold;
    std::vector<std::string> atAbandon;
    std::vector<std::string> after;
    {
        ShotQueue queue(1, kDefaultShotMemoryLimit, [&](const ShotJob&) { hold.Wait(); });
        {
            LogCapture log;
            queue.Submit(Job(L"same.png", 1, 8, 8, false));
            ASSERT_TRUE(queue.WaitForRoom(256));
            queue.NameCapture(folder_.path() + L"\\same.png", L"");
            queue.Abandon(200);
            atAbandon = Lines(log.Take());
        }
        LogCapture log;
        // The capture ends after all, with the name it took meanwhile.
        queue.Submit(Job(L"same.png", 2, 8, 8, false));
        hold.Open();
        queue.Finish();
        after = Lines(log.Take());
    }
    EXPECT_EQ(atAbandon,
              (std::vector<std::string>{"[x] 未写入：" + Echo(L"same.png").substr(4),
                                        "[x] 未写入：" + Echo(L"same_2.png").substr(4)}));
    EXPECT_TRUE(after.empty()) << "named twice";
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
}

TEST_F(ShotQueueTest, UnwrittenShotsOfOneSecondAreNamedOnceEachByTheNameTheyWouldHaveHad) {
    ResumeWrites resume;
    // A file of that name is already there, so the three would have been _2, _3 and _4.
    const std::wstring taken = folder_.path() + L"\\same.png";
    HANDLE file = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    Gate hold;
    LogCapture log;
    {
        ShotQueue queue(1, kDefaultShotMemoryLimit, [&](const ShotJob&) { hold.Wait(); });
        for (int i = 0; i < 3; ++i) {
            queue.Submit(Job(L"same.png", static_cast<std::uint8_t>(i), 8, 8, false));
        }
        queue.Abandon(200);
        hold.Open();
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{"[x] 未写入：" + Echo(L"same_2.png").substr(4),
                                        "[x] 未写入：" + Echo(L"same_3.png").substr(4),
                                        "[x] 未写入：" + Echo(L"same_4.png").substr(4)}));
    EXPECT_EQ(ListFolder(folder_.path()), (std::vector<std::wstring>{L"same.png"}));
}

TEST_F(ShotQueueTest, NamesThatDifferOnlyInCaseAreNumberedInTheOrderTheyWereTaken) {
    // Two window titles of one second, "Game" and "GAME": one file name on NTFS. The first is
    // held longest, yet keeps the plain name.
    LogCapture log;
    {
        ShotQueue queue(2, kDefaultShotMemoryLimit,
                        [](const ShotJob& job) { Sleep(job.pixels[0] == 1 ? 400 : 0); });
        queue.Submit(Job(L"Game.png", 1, 8, 8, false));
        queue.Submit(Job(L"GAME.png", 2, 8, 8, false));
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{Echo(L"Game.png"), Echo(L"GAME_2.png")}));
}

TEST_F(ShotQueueTest, AWriterThatThrowsFailsItsShotAloneWithALineAndNoTemporary) {
    ResumeWrites resume;
    std::atomic<bool> throwInB{false};
    ResumeShotWritesForTesting([&] {
        // In the middle of b's write, with its temporary file on disk.
        if (throwInB.load() && HasTempIn(folder_.path())) {
            throwInB = false;
            throw std::bad_alloc();
        }
    });
    LogCapture log;
    {
        ShotQueue queue(1, kDefaultShotMemoryLimit, [&](const ShotJob& job) {
            throwInB = job.path.find(L"b.png") != std::wstring::npos;
        });
        queue.Submit(Job(L"a.png", 10, 8, 256, false));
        queue.Submit(Job(L"b.png", 20, 8, 256, false));
        queue.Submit(Job(L"c.png", 30, 8, 256, false));
        queue.Finish();
        EXPECT_EQ(queue.HeldBytes(), 0u);
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{
                  Echo(L"a.png"), "[x] 写入出错（内存不足），未写入：" + Echo(L"b.png").substr(4),
                  Echo(L"c.png")}));
    EXPECT_EQ(ListFolder(folder_.path()), (std::vector<std::wstring>{L"a.png", L"c.png"}));
}

TEST_F(ShotQueueTest, TheTemporaryOfAWriteWaitingForItsNameIsHeldAgainstAnySweep) {
    // The second shot of a second is encoded while the first waits; its temporary file waits for
    // its name meanwhile, and a clean-up that runs then (this process's pid counts as one that
    // has not written yet, like a renamed or another user's copy) must not take it.
    ResumeWrites resume;
    // The steps a write of such a shot asks about, counted on a write of its own: the one before
    // the last starts its move into its name, where it then waits for its turn.
    std::atomic<int> steps{0};
    {
        TempFolder alone;
        ResumeShotWritesForTesting([&] { ++steps; });
        ShotJob job = Job(L"same.png", 2, 8, 8, false);
        job.path = alone.path() + L"\\same.png";
        LogCapture quiet;
        ShotQueue queue(1, kDefaultShotMemoryLimit);
        queue.Submit(std::move(job));
        queue.Finish();
        quiet.Take();
        ASSERT_GE(steps.load(), 2);
    }
    // Every step of the second write sweeps the folder, the one at its name last.
    std::atomic<DWORD> second{0};
    std::atomic<int> secondSteps{0};
    std::atomic<int> sweptInWrite{0};
    Gate atItsName;
    ResumeShotWritesForTesting([&] {
        if (GetCurrentThreadId() != second.load() || atItsName.IsOpen()) {
            return;
        }
        sweptInWrite += RemoveStaleShotTemps(folder_.path());
        if (++secondSteps == steps.load() - 1) {
            atItsName.Open();
        }
    });
    Gate hold;
    LogCapture log;
    int swept = -1;
    {
        ShotQueue queue(2, kDefaultShotMemoryLimit, [&](const ShotJob& job) {
            if (job.pixels[0] == 1) {
                EXPECT_TRUE(hold.Wait());
            } else {
                second = GetCurrentThreadId();
            }
        });
        queue.Submit(Job(L"same.png", 1, 8, 8, false));
        queue.Submit(Job(L"same.png", 2, 8, 8, false));
        EXPECT_TRUE(atItsName.Wait()) << "the second write did not reach its name";
        swept = RemoveStaleShotTemps(folder_.path());
        hold.Open();
        queue.Finish();
    }
    EXPECT_EQ(sweptInWrite.load(), 0);
    EXPECT_EQ(swept, 0);
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{Echo(L"same.png"), Echo(L"same_2.png")}));
}

TEST_F(ShotQueueTest, AnOriginalAbandonedAfterItsPngIsReportedAsWrittenWithALineForTheOriginal) {
    ResumeWrites resume;
    // The stop comes while the original is being written, the 8-bit PNG already in its name.
    const std::wstring png = folder_.path() + L"\\hdr.png";
    Gate inOriginal;
    Gate goOn;
    ResumeShotWritesForTesting([&] {
        if (!inOriginal.IsOpen() && GetFileAttributesW(png.c_str()) != INVALID_FILE_ATTRIBUTES &&
            HasTempIn(folder_.path())) {
            inOriginal.Open();
            EXPECT_TRUE(goOn.Wait());
        }
    });
    ShotJob job = Job(L"hdr.png", 40, 8, 256, false);
    job.original = HdrOriginal::Pq;
    job.pqPixels.assign(std::size_t(8) * 256 * 4, 0x2000);
    LogCapture log;
    {
        ShotQueue queue(1, kDefaultShotMemoryLimit);
        queue.Submit(std::move(job));
        ASSERT_TRUE(inOriginal.Wait());
        std::thread abandon([&] { queue.Abandon(5000); });
        EXPECT_TRUE(WaitUntil([] { return ShotWritesAbandoned(); }));
        goOn.Open();
        abandon.join();
        queue.Finish();
    }
    EXPECT_EQ(Lines(log.Take()),
              (std::vector<std::string>{Echo(L"hdr.png"),
                                        "[x] 未写入：" + Echo(L"hdr_PQ.png").substr(4)}));
    EXPECT_EQ(ListFolder(folder_.path()), (std::vector<std::wstring>{L"hdr.png"}));
}

TEST_F(ShotQueueTest, AFrameTakenLargerThanGuessedWaitsUntilItFits) {
    // An 8x8 shot held; the capture guessed nothing (a first shot of a monitor) and took 16x8,
    // which fits beside nothing else only.
    const std::uint64_t taken = 512 + ShotWriteBytes(16, 8, false, false);
    Gate release;
    ShotQueue queue(1, taken, [&](const ShotJob&) { EXPECT_TRUE(release.Wait()); });
    LogCapture log;
    WatchedLines console;
    std::optional<LinePrinter> printer(std::in_place, console.Writer());
    queue.Submit(Job(L"a.png", 1, 8, 8, false));
    ASSERT_TRUE(queue.WaitForRoom(0));
    std::atomic<bool> reserved{false};
    std::thread capture([&] {
        queue.ReserveTaken(taken);
        reserved = true;
    });
    EXPECT_TRUE(console.WaitFor("[!] 保存队列已满")) << "the bound was passed";
    EXPECT_FALSE(reserved) << "the bound was passed";
    release.Open();
    capture.join();
    EXPECT_EQ(queue.HeldBytes(), taken);
    queue.Submit(Job(L"b.png", 2, 16, 8, false));
    queue.Finish();
    printer.reset();
    EXPECT_LE(queue.PeakHeldBytes(), taken);
    EXPECT_EQ(queue.HeldBytes(), 0u);
    EXPECT_EQ(Lines(log.Take()), (std::vector<std::string>{"[!] 保存队列已满，等待写盘…",
                                                           Echo(L"a.png"), Echo(L"b.png")}));
}

namespace {

// Polls until done() holds, for up to 10 s: what a writer does after its write ends.
template <typename Done> bool Within10s(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        Sleep(10);
    }
    return done();
}

} // namespace

TEST_F(ShotQueueTest, AWrittenShotsBuffersGoToTheNextCaptureAndStayCountedUntilTheQueueEnds) {
    ResumeWrites resume;
    ShotJob first = Job(L"a.png", 1, 8, 8, false);
    first.original = HdrOriginal::Pq;
    first.pqPixels.assign(std::size_t(8) * 8 * 4, 0x2000);
    const std::uint8_t* pixels = first.pixels.data();
    const std::uint16_t* pq = first.pqPixels.data();
    const std::uint64_t spare = 256 + 512;
    const std::uint64_t shot = 256 + ShotWriteBytes(8, 8, false, false);
    LogCapture log;
    ShotQueue queue(1, kDefaultShotMemoryLimit);
    ASSERT_TRUE(queue.WaitForRoom(ShotHeldBytes(first)));
    queue.Submit(std::move(first));
    ASSERT_TRUE(queue.WaitUntilWritten(20000));
    // The writer lets its encoder's buffers go once idle; the pixels stay, counted.
    EXPECT_TRUE(Within10s([&] { return queue.HeldBytes() == spare; })) << queue.HeldBytes();

    ASSERT_TRUE(queue.WaitForRoom(shot));
    ShotJob next;
    queue.LendSpareBuffers(&next);
    EXPECT_EQ(next.pixels.data(), pixels);
    EXPECT_EQ(next.pqPixels.data(), pq);
    EXPECT_EQ(queue.HeldBytes(), spare + shot) << "lent buffers are counted until the shot is in";
    // Nothing is lent twice.
    ShotJob other;
    queue.LendSpareBuffers(&other);
    EXPECT_EQ(other.pixels.capacity() + other.pqPixels.capacity(), 0u);

    next.path = folder_.path() + L"\\b.png";
    next.width = 8;
    next.height = 8;
    next.pixels.assign(256, 2);
    next.pqPixels.clear();
    queue.Submit(std::move(next));
    queue.Finish();
    EXPECT_EQ(queue.HeldBytes(), 0u);
    EXPECT_EQ(ListFolder(folder_.path()),
              (std::vector<std::wstring>{L"a.png", L"a_PQ.png", L"b.png"}));
}

TEST_F(ShotQueueTest, SpareBuffersGiveWayToAPressThatWouldNotFitBesideThem) {
    // Room for two 8x8 shots; one written shot's pixels kept, then a press that needs it all.
    const std::uint64_t shot = 256 + ShotWriteBytes(8, 8, false, false);
    LogCapture log;
    ShotQueue queue(1, 2 * shot);
    ASSERT_TRUE(queue.WaitForRoom(shot));
    queue.Submit(Job(L"a.png", 1, 8, 8, false));
    ASSERT_TRUE(queue.WaitUntilWritten(20000));
    ASSERT_TRUE(Within10s([&] { return queue.HeldBytes() == 256; })) << queue.HeldBytes();

    std::atomic<int> answer{-1};
    std::thread press([&] { answer = queue.WaitForRoom(2 * shot) ? 1 : 0; });
    if (!Within10s([&] { return answer.load() != -1; })) {
        queue.Stop(); // it would wait for ever: nothing else is left to write
    }
    press.join();
    EXPECT_EQ(answer.load(), 1) << "the press waited for buffers only it could use";
    EXPECT_EQ(queue.HeldBytes(), 2 * shot);
    EXPECT_LE(queue.PeakHeldBytes(), 2 * shot);
    ShotJob job;
    queue.LendSpareBuffers(&job);
    EXPECT_EQ(job.pixels.capacity(), 0u) << "the spare pixels were let go";
    queue.CancelCapture();
    queue.Finish();
    EXPECT_EQ(queue.HeldBytes(), 0u);
}

TEST(ShotQueueDefaults, TheDefaultMemoryBoundIsOneGiB) {
    EXPECT_EQ(kDefaultShotMemoryLimit, 1073741824u);
    EXPECT_EQ(RunSettings{}.memoryLimit, 1073741824u);
}
