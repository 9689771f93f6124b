// The file side of every image writer: a temporary file beside the target, moved into the first
// free name once it is complete, and removed on every other path.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// path with suffix before its ".png" (appended when it has none): "a.png", "_2" -> "a_2.png".
std::wstring WithSuffixBeforePng(const std::wstring& path, const std::wstring& suffix);

// How a finished file takes its name.
struct ShotNaming {
    // Only the target itself: the move fails when that name is taken.
    bool exact = false;
    // For the numbered forms: a number is taken only while the name with this suffix before
    // ".png" is free too, for a file that is to be written beside it under that name.
    std::wstring partnerSuffix;
};

// A temporary file of a name no one else holds, in the folder of a shot's target. The file is
// deleted when the object ends, unless it was moved into its final name.
class ShotTempFile {
  public:
    ShotTempFile() = default;
    ~ShotTempFile();
    ShotTempFile(const ShotTempFile&) = delete;
    ShotTempFile& operator=(const ShotTempFile&) = delete;

    // Creates the file exclusively beside target and keeps it open for writing. The same volume
    // as the target keeps the final move a rename. A failure when the folder takes no new file.
    HRESULT Create(const std::wstring& target);

    // The open handle from Create; INVALID_HANDLE_VALUE once closed.
    HANDLE handle() const { return handle_; }
    const std::wstring& path() const { return path_; }

    // Closes the handle and keeps the file; the failure of the close, where the system reports a
    // write it had held back.
    HRESULT Close();

    // Closes the file and renames it to the first free numbered form of target (target itself,
    // then "_2", "_3" and so on before ".png"), or with naming.exact to target alone. Moving
    // without replacing is atomic, so two copies of the tool writing at once can never take the
    // same name. On success the file is no longer this object's to delete and finalPath holds its
    // name.
    HRESULT MoveIntoFreeName(const std::wstring& target, const ShotNaming& naming,
                             std::wstring* finalPath);

  private:
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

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

// False once AbandonShotWrites was called. Writers ask between bands of rows.
bool ContinueShotWrite();

// For tests: writes are allowed again, and hook (when set) runs at every ContinueShotWrite,
// on the writer's thread, before the answer is given.
void ResumeShotWritesForTesting(std::function<void()> hook = nullptr);

// Removes the "~zuno-<pid>-<n>.tmp" files in folder that no running zuno.exe can still be
// writing: their process has ended, or its pid now belongs to another program, or it is this
// very process (which has not written yet). Only files named exactly so are looked at. Returns
// how many were removed.
int RemoveStaleShotTemps(const std::wstring& folder);
