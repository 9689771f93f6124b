// The file side of every image writer: a temporary file beside the target, moved into the first
// free name once it is complete, and removed on every other path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// path with suffix before its ".png" or ".jpg" (appended when it has neither): "a.png", "_2" ->
// "a_2.png".
std::wstring WithSuffixBeforePng(const std::wstring& path, const std::wstring& suffix);

// The name of the file written beside the shot at path under suffix, always a PNG (the HDR
// original): "a.jpg", "_PQ" -> "a_PQ.png".
std::wstring PartnerPath(const std::wstring& path, const std::wstring& suffix);

// Writes size bytes at data to file, in as many calls as WriteFile needs.
HRESULT WriteShotBytes(HANDLE file, const std::uint8_t* data, std::size_t size);

// S_OK when the folder of path exists and is a folder (or path names none); otherwise the failure
// the system gives, or ERROR_DIRECTORY for a file in its place.
HRESULT CheckShotTargetFolder(const std::wstring& path);

// The failures tests ask a writer for: each armed step fails once with its HRESULT.
template <typename Step, int kSteps> struct ShotStepFaults {
    bool armed[kSteps] = {};
    std::int32_t hr[kSteps] = {};

    void Arm(Step step, std::int32_t hresult) {
        armed[static_cast<int>(step)] = true;
        hr[static_cast<int>(step)] = hresult;
    }

    // The failure asked for at step, once; otherwise result as the step gave it.
    HRESULT Take(Step step, HRESULT result) {
        const int i = static_cast<int>(step);
        if (!armed[i]) {
            return result;
        }
        armed[i] = false;
        return static_cast<HRESULT>(hr[i]);
    }
};

// How a finished file takes its name.
struct ShotNaming {
    // Only the target itself: the move fails when that name is taken.
    bool exact = false;
    // For the numbered forms: a number is taken only while the name with this suffix before
    // ".png" is free too, for a file that is to be written beside it under that name.
    std::wstring partnerSuffix;
};

// A temporary file of a name no one else holds, in the folder of a shot's target. It stays open,
// shared with no one, from its creation to its rename, so that no clean-up of another copy of the
// tool (another user's, another PC's on the same folder) can remove it while it is written. The
// file is deleted when the object ends, unless it was moved into its final name.
class ShotTempFile {
  public:
    ShotTempFile() = default;
    ~ShotTempFile();
    ShotTempFile(const ShotTempFile&) = delete;
    ShotTempFile& operator=(const ShotTempFile&) = delete;

    // Creates the file exclusively beside target and keeps it open for writing and for its
    // rename. The same volume as the target keeps the final move a rename. A failure when the
    // folder takes no new file; E_ABORT once writes are abandoned.
    HRESULT Create(const std::wstring& target);

    // The open handle from Create, for writing the file's bytes; INVALID_HANDLE_VALUE once
    // closed.
    HANDLE handle() const { return handle_; }
    const std::wstring& path() const { return path_; }

    // Writes to the disk what the system still holds of the file, as the last step before the
    // rename; E_ABORT, without flushing, once writes are abandoned, and the failure of the flush
    // otherwise. On a network folder the flush does the real transfer and may outlast a stop's
    // grace: the file is marked for deletion while it runs, so a process ended inside it leaves
    // no temporary. S_OK with the handle already closed (the close reported what was held).
    HRESULT Flush();

    // Closes the handle and keeps the file, for a writer that must open it again by name (the
    // move opens it again first); the failure of the close, where the system reports a write it
    // had held back. Writers that write through handle() leave it open for the move.
    HRESULT Close();

    // Renames the still open file to the first free numbered form of target (target itself,
    // then "_2", "_3" and so on before ".png"), or with naming.exact to target alone, through
    // its handle and without replacing anything, so two copies of the tool writing at once can
    // never take the same name; then closes it. On success the file is no longer this object's
    // to delete and finalPath holds its name. E_ABORT once writes are abandoned.
    HRESULT MoveIntoFreeName(const std::wstring& target, const ShotNaming& naming,
                             std::wstring* finalPath);

  private:
    // Opens the file again for its rename, after a writer closed it.
    HRESULT Reopen();

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The name a shot for target would take if it were written now: the first numbered form that
// is free on disk (with its partner suffix too, as ShotNaming says) and is none of claimed, which
// are compared without regard to case, as NTFS compares names.
std::wstring FirstFreeShotName(const std::wstring& target, const std::wstring& partnerSuffix,
                               const std::vector<std::wstring>& claimed);

// True when a and b name the same file on a volume that ignores case.
bool SameFileName(const std::wstring& a, const std::wstring& b);

// Held on a writer's thread while it writes one shot, by writers that must take numbered names
// in the order their shots were taken: before runs when a numbered name is about to be chosen,
// after once it has been chosen or could not be; after also runs when the scope ends without
// it. Both run on this thread, at most once each. Exact names take no turn.
class ShotNamingTurn {
  public:
    ShotNamingTurn(std::function<void()> before, std::function<void()> after);
    ~ShotNamingTurn();
    ShotNamingTurn(const ShotNamingTurn&) = delete;
    ShotNamingTurn& operator=(const ShotNamingTurn&) = delete;

    // The turn held on this thread, or null.
    static ShotNamingTurn* Current();
    void Begin();
    void End();

  private:
    std::function<void()> before_;
    std::function<void()> after_;
    ShotNamingTurn* outer_ = nullptr;
    bool begun_ = false;
    bool ended_ = false;
};

// Ends every shot write of the process for good: a write in progress stops at its next band of
// rows and removes its temporary file, a later one creates none, and no file is moved into its
// name any more. For stopping at once.
void AbandonShotWrites();

// False once AbandonShotWrites was called. Writers ask at every step that can take long: between
// bands of rows, between chunks written to the file, before the commit and before the move.
bool ContinueShotWrite();

// True once AbandonShotWrites was called; asks no test hook. For telling a write that was
// stopped from one that failed.
bool ShotWritesAbandoned();

// For tests: writes are allowed again, and hook (when set) runs at every ContinueShotWrite,
// on the writer's thread, before the answer is given.
void ResumeShotWritesForTesting(std::function<void()> hook = nullptr);

// For tests: flush (when set) runs in place of FlushFileBuffers in ShotTempFile::Flush, on the
// writer's thread; null gives the system's call back.
void SetShotFlushForTesting(std::function<BOOL(HANDLE file)> flush);

// Removes the "~zuno-<pid>-<n>.tmp" files in folder that no running zuno.exe can still be
// writing: their process has ended, or its pid now belongs to another program, or it is this
// very process (which has not written yet); and of those only the ones that can be opened for
// deletion, shared with no one, since a live write anywhere holds its temporary open. Only files
// named exactly so are looked at. Returns how many were removed.
int RemoveStaleShotTemps(const std::wstring& folder);
