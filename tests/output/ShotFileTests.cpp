// Temporary files and the clean-up at start-up: a live write's temporary is open to no one from
// its creation to its rename, and the clean-up leaves whatever someone holds open.
#include "output/ShotFile.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ShotTestSupport.h"
#include "output/HdrPngWriter.h"
#include "output/PngWriter.h"

namespace {

// Checks a shot file's life on disk: the start-up sweep, the choice of a free name, the stop
// requests and the final flush. A ShotTempFile is created beside its target, written through its
// handle, optionally flushed or closed, and then moved into a name; if it ends without a move, its
// file goes with it. The tests judge the outcome mostly from what is left in a fresh TempFolder.
// The stop, the callback on it and the replaced flush outlive a single temporary, so the tests
// that change them put them back at their end.
std::wstring SelfTempName(unsigned n) {
    return L"~zuno-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n) + L".tmp";
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// ASSERT_* needs a void function and returns from this helper alone: after a failed write the
// calling test is marked failed but runs on.
void WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    ASSERT_NE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr), 0);
    ASSERT_EQ(written, text.size());
}

std::string TextOf(const std::wstring& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ShotFile, TheSweepLeavesATemporaryThatSomeoneHoldsOpenWhateverTheProcessListSays) {
    // This process's own pid passes the process-list rule (it has not written yet), as another
    // user's copy, a renamed exe or another PC's would: only the open handle tells.
    struct Case {
        const char* what;
        // What the holder lets others do meanwhile; 0 shuts out every other open for reading,
        // writing or deletion.
        DWORD share;
    };
    const Case cases[] = {
        {"held as a writer holds it", 0},
        {"held with every sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::wstring held = folder.path() + L"\\" + SelfTempName(901);
        const std::wstring left = folder.path() + L"\\" + SelfTempName(902);
        // With full sharing a plain delete by name would be let through, so that case shows that
        // the sweep spares a held file even where the share mode would not stop it.
        HANDLE holder = Open(held, GENERIC_WRITE | DELETE, c.share, CREATE_NEW);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        HANDLE other = Open(left, GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        // Closed at once, so this file has the same pid in its name as the held one and differs in
        // having no open handle.
        CloseHandle(other);

        EXPECT_EQ(RemoveStaleShotTemps(folder.path()), 1);
        EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::wstring>{SelfTempName(901)}));
        CloseHandle(holder);
        // The same file that was spared is taken once its handle is closed. The count is 1 again
        // because each call reports its own removals.
        EXPECT_EQ(RemoveStaleShotTemps(folder.path()), 1);
        EXPECT_TRUE(ListFolder(folder.path()).empty());
    }
}

TEST(ShotFile, ATemporaryIsOpenToNoOneUntilItIsRenamedIntoAFreeNameWithoutReplacing) {
    TempFolder folder;
    const std::wstring target = folder.path() + L"\\shot.png";
    HANDLE existing = Open(target, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(existing, INVALID_HANDLE_VALUE);
    WriteText(existing, "old");
    CloseHandle(existing);

    struct Case {
        const char* what;
        bool closedByWriter; // a writer that closes it to open it again by name
        const wchar_t* expected;
    };
    // The order matters, as both cases share one folder: shot.png is taken from the start, the
    // first case takes shot_2.png and leaves it there, so the second has to go on to shot_3.png.
    const Case cases[] = {
        {"written through its handle", false, L"shot_2.png"},
        {"closed by its writer first", true, L"shot_3.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring finalPath;
        std::wstring tempPath;
        {
            // The inner block ends the temporary's object before the finished file is read back by
            // name.
            ShotTempFile temp;
            ASSERT_EQ(temp.Create(target), S_OK);
            tempPath = temp.path();
            WriteText(temp.handle(), "new");
            // Nobody else gets at it, not even to read.
            HANDLE reader =
                Open(tempPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_EXISTING);
            // The reader shares everything, so a refusal can come only from the share mode of the
            // temporary's own handle.
            EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
            // This error tells a file that is there but held from one that is missing, which would
            // also fail to open.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            // Reached with a valid handle only when the check above has failed; closing it keeps a
            // stray reader from disturbing the move.
            if (reader != INVALID_HANDLE_VALUE) {
                CloseHandle(reader);
            }
            if (c.closedByWriter) {
                EXPECT_EQ(temp.Close(), S_OK);
            }
            ASSERT_EQ(temp.MoveIntoFreeName(target, ShotNaming{}, &finalPath), S_OK);
        }
        EXPECT_EQ(finalPath, folder.path() + L"\\" + c.expected);
        EXPECT_EQ(TextOf(finalPath), "new");
        EXPECT_EQ(GetFileAttributesW(tempPath.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // An exact name that is taken: nothing replaced, and the temporary goes with its object.
    {
        ShotTempFile temp;
        ASSERT_EQ(temp.Create(target), S_OK);
        WriteText(temp.handle(), "newer");
        ShotNaming exact;
        // With exact set, a taken name is an error instead of a reason to try the next number.
        exact.exact = true;
        std::wstring finalPath;
        const HRESULT hr = temp.MoveIntoFreeName(target, exact, &finalPath);
        EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) ||
                    hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))
            << std::hex << hr;
    }
    // The content proves that no move replaced the file, and the listing below that the refused
    // temporary is gone too.
    EXPECT_EQ(TextOf(target), "old");
    EXPECT_EQ(ListFolder(folder.path()),
              (std::vector<std::wstring>{L"shot.png", L"shot_2.png", L"shot_3.png"}));
}

TEST(ShotFile, WouldBeNamesSkipTakenNamesAndClaimedOnesWhateverTheirCase) {
    TempFolder folder;
    const std::wstring target = folder.path() + L"\\a.png";
    HANDLE file = Open(folder.path() + L"\\A_2.png", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The plain name is free, so the taken A_2.png does not matter: numbers are tried only after
    // the plain name fails.
    EXPECT_EQ(FirstFreeShotName(target, L"", {}), target);
    // Here a.png is claimed by the list as A.PNG and a_2.png is on disk as A_2.png, so the first
    // free number is 3.
    EXPECT_EQ(FirstFreeShotName(target, L"", {folder.path() + L"\\A.PNG"}),
              folder.path() + L"\\a_3.png");
    // A partner name that is taken moves the number on too.
    file = Open(folder.path() + L"\\a_PQ.png", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // a.png itself is free, but its partner a_PQ.png is not, and a name counts as free only with
    // its partner. Number 2 falls to A_2.png, which leaves 3.
    EXPECT_EQ(FirstFreeShotName(target, L"_PQ", {}), folder.path() + L"\\a_3.png");
    EXPECT_TRUE(SameFileName(L"C:\\x\\Game.png", L"c:\\X\\GAME.PNG"));
    EXPECT_FALSE(SameFileName(L"Game.png", L"Game_2.png"));
}

TEST(ShotFile, BothWritersAskForTheStopInEveryBandOfRowsOfATallImage) {
    // 2048 rows: a writer that asked only before and after the image would ask a few times.
    constexpr std::uint32_t kWidth = 8;
    constexpr std::uint32_t kHeight = 2048;
    // One question per 64 rows at the least: 2048 / 64 = 32.
    constexpr int kAtLeast = static_cast<int>(kHeight / 64);
    TempFolder folder;
    std::atomic<int> asked{0};
    ResumeShotWritesForTesting([&] { ++asked; });
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::vector<std::uint8_t> bgra(std::size_t(kWidth) * kHeight * 4, 0x80);
    EXPECT_TRUE(WritePng(bgra.data(), kWidth * 4, kWidth, kHeight, folder.path() + L"\\s.png"));
    EXPECT_GE(asked.load(), kAtLeast) << "8-bit writer";
    asked = 0;
    // Four 16-bit channels make 8 bytes a pixel, hence the row length of kWidth * 8 below, against
    // kWidth * 4 for the 8-bit image.
    const std::vector<std::uint16_t> pq(std::size_t(kWidth) * kHeight * 4, 0x4000);
    EXPECT_TRUE(WriteHdrPng(pq.data(), kWidth * 8, kWidth, kHeight, folder.path() + L"\\s_PQ.png",
                            HdrImageInfo{}));
    EXPECT_GE(asked.load(), kAtLeast) << "HDR original writer";
    CoUninitialize();
    // The callback refers to the local counter, so it must not stay installed after this test.
    ResumeShotWritesForTesting();
}

TEST(ShotFile, AStoppedWriteSkipsTheFlushAndAFinishedOneIsKeptWhole) {
    struct Case {
        const char* what;
        bool stopped;
        BOOL flushAnswer;
        HRESULT result;
        // How often the flush is expected to be called: a stop has to be noticed before it, a
        // refusal comes from the call itself.
        int flushes;
    };
    const Case cases[] = {
        {"stopped before the flush", true, TRUE, E_ABORT, 0},
        {"flushed", false, TRUE, S_OK, 1},
        // A network folder whose share went away during the transfer.
        {"flush refused", false, FALSE, HRESULT_FROM_WIN32(ERROR_NETNAME_DELETED), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        int flushes = 0;
        SetShotFlushForTesting([&](HANDLE file) {
            ++flushes;
            // The real flush still runs on the open file, whatever the fake answers.
            EXPECT_NE(FlushFileBuffers(file), 0);
            // Set after the real flush, which may change the last error itself. Where the answer
            // is FALSE, temp.Flush() must turn this code into its result; where it is TRUE, the
            // code must be ignored.
            SetLastError(ERROR_NETNAME_DELETED);
            return c.flushAnswer;
        });
        const std::wstring target = folder.path() + L"\\shot.png";
        std::wstring finalPath;
        {
            ShotTempFile temp;
            ASSERT_HRESULT_SUCCEEDED(temp.Create(target));
            WriteText(temp.handle(), "whole");
            if (c.stopped) {
                AbandonShotWrites();
            }
            EXPECT_EQ(temp.Flush(), c.result);
            EXPECT_EQ(flushes, c.flushes);
            // Without this move the block ends with the temporary still under its own name, and
            // its object has to remove it.
            if (SUCCEEDED(c.result)) {
                ASSERT_HRESULT_SUCCEEDED(temp.MoveIntoFreeName(target, ShotNaming{}, &finalPath));
            }
        }
        // The fake holds references to this round's flushes and c, so it is taken out before they
        // go.
        SetShotFlushForTesting(nullptr);
        // Lifts the stop of the first case; otherwise the next round's Flush would end in E_ABORT
        // as well.
        ResumeShotWritesForTesting();
        if (SUCCEEDED(c.result)) {
            // Marked for deletion only while the flush ran: the file outlives its handle.
            EXPECT_EQ(finalPath, target);
            EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::wstring>{L"shot.png"}));
            EXPECT_EQ(TextOf(target), "whole");
        } else {
            EXPECT_TRUE(ListFolder(folder.path()).empty()) << "the temporary is left";
        }
    }
}

TEST(ShotFile, AProcessEndedInsideTheFlushBeforeTheRenameLeavesNoTemporary) {
    // The stop's grace is over while a flush to a slow folder still runs: the process is ended
    // there, and its temporary must go with it.
    TempFolder folder;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring child(self);
    // Keeps the folder with its last separator, so the child is looked for beside this test
    // program. With no separator, npos + 1 wraps to 0 and the bare file name remains.
    child.resize(child.find_last_of(L"\\/") + 1);
    child += L"shot_flush_child.exe";
    // Both paths are quoted because they may hold spaces. The string is not const, as
    // CreateProcessW may write into its command line.
    std::wstring commandLine = L"\"" + child + L"\" \"" + folder.path() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_NE(CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process),
              0)
        << "cannot start " << std::string(child.begin(), child.end());
    const std::wstring marker = folder.path() + L"\\in-flush";
    bool inFlush = false;
    // Up to 2000 rounds of at most 10 ms, about 20 s. The wait on the process serves as the pause
    // and also ends the loop early if the child exits without its marker.
    for (int i = 0; i < 2000 && !inFlush; ++i) {
        inFlush = GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!inFlush && WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            break;
        }
    }
    DWORD code = 0;
    // Read before the termination below, which would set the code to 1 and hide the child's own.
    GetExitCodeProcess(process.hProcess, &code);
    // A terminated process runs no destructors, so the child's own clean-up code cannot be what
    // removes the temporary.
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess returns before the process is gone; the folder may be listed only once its
    // handles are closed.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Checked after the child is ended and its handles are closed, so a failure here leaves
    // neither behind.
    ASSERT_TRUE(inFlush) << "the child never reached its flush (exit code " << code << ")";
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::wstring>{L"in-flush"}));
}
