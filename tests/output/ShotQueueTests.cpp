// The background writers on their own: order of the lines, failures among good shots, the
// memory bound and what the queue holds afterwards.
#include "output/ShotQueue.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ShotTestSupport.h"
#include "output/PngWriter.h"
#include "support/Gate.h"
#include "support/LogCapture.h"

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
    // The first shots are held longest, so four writers finish them last.
    std::atomic<int> maxBusy{0};
    std::atomic<int> busy{0};
    LogCapture log;
    {
        ShotQueue queue(4, kDefaultShotMemoryLimit, [&](const ShotJob& job) {
            const int now = ++busy;
            for (int seen = maxBusy.load();
                 now > seen && !maxBusy.compare_exchange_weak(seen, now);) {
            }
            const int index = job.path[job.path.size() - 5] - L'0';
            Sleep(static_cast<DWORD>(60 * (6 - index)));
            --busy;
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
    EXPECT_GT(maxBusy.load(), 1) << "the writers worked side by side";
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
    // 8 x 8 x 4 = 256 bytes a shot, two fit.
    Gate release;
    ShotQueue queue(1, 512, [&](const ShotJob&) { EXPECT_TRUE(release.Wait()); });
    LogCapture log;
    EXPECT_TRUE(queue.WaitForRoom(256));
    queue.Submit(Job(L"a.png", 1, 8, 8, false));
    EXPECT_TRUE(queue.WaitForRoom(256));
    queue.Submit(Job(L"b.png", 2, 8, 8, false));
    EXPECT_EQ(queue.HeldBytes(), 512u);

    // Full: the next press waits until a write makes room.
    std::atomic<bool> roomFound{false};
    std::thread press([&] { roomFound = queue.WaitForRoom(256); });
    Sleep(300);
    EXPECT_FALSE(roomFound);
    release.Open();
    press.join();
    EXPECT_TRUE(roomFound);
    queue.Finish();
    EXPECT_EQ(queue.HeldBytes(), 0u);
    EXPECT_EQ(queue.PeakHeldBytes(), 512u);

    // A stop while waiting: the press is not to be taken.
    Gate hold;
    ShotQueue held(1, 256, [&](const ShotJob&) { EXPECT_TRUE(hold.Wait()); });
    held.Submit(Job(L"c.png", 3, 8, 8, false));
    std::atomic<int> answer{-1};
    std::thread waiting([&] { answer = held.WaitForRoom(256) ? 1 : 0; });
    Sleep(200);
    held.Stop();
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    hold.Open();
    held.Finish();

    const std::string out = log.Take();
    const std::string full = "[!] 保存队列已满，等待写盘…";
    std::vector<std::string> lines = Lines(out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), full), 2) << out;
    EXPECT_EQ(ListFolder(folder_.path()),
              (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
}
