// --by-game: the subfolder's name from the program of the window in front, or its title.
#include "output/GameFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "output/ShotName.h"
#include "output/ShotTestSupport.h"

TEST(GameFolder, TheProgramsNameWithoutExeCleanedAsTitlesAre) {
    struct Case {
        std::wstring program;
        std::wstring title;
        std::wstring name;
    };
    const Case cases[] = {
        {L"C:\\Games\\Elden Ring\\Game\\eldenring.exe", L"ELDEN RING", L"eldenring"},
        {L"D:\\SteamLibrary\\Cyberpunk2077.EXE", L"Cyberpunk 2077 (C) 2020", L"Cyberpunk2077"},
        {L"C:\\x\\My Game v1.2.exe", L"whatever", L"My_Game_v1.2"},
        {L"C:\\x\\game.exe.bak", L"t", L"game.exe.bak"},
        {L"C:\\x\\noextension", L"t", L"noextension"},
        {L"C:/mixed/slashes/tool.exe", L"t", L"tool"},
        {L"relative.exe", L"t", L"relative"},
        // Cut like a title, at 40 kept characters.
        {L"C:\\" + std::wstring(50, L'g') + L".exe", L"t", std::wstring(40, L'g')},
        // The program cannot be read: the title's name, or "shot" when nothing is left.
        {L"", L"Stage 3: Boss Fight", L"Stage_3_Boss_Fight"},
        {L"", L"", L"shot"},
        {L"", L"???", L"shot"},
        {L"C:\\x\\.exe", L"t", L"shot"},
        // Names a folder cannot have: trailing dots go, device names get a mark.
        {L"C:\\x\\dots...exe", L"t", L"dots"},
        {L"C:\\x\\con.exe", L"t", L"con_"},
        {L"", L"NUL", L"NUL_"},
        {L"C:\\x\\com1.exe", L"t", L"com1_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShotPathToUtf8(c.program + L" | " + c.title));
        EXPECT_EQ(GameFolderName(c.program, c.title), c.name);
    }
}

TEST(GameFolder, TheWindowInFrontNamesItsOwnProgramsFolder) {
    ASSERT_IN_FOREGROUND(L"A Game Window");
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring program = ProgramPathOf(GetForegroundWindow());
    EXPECT_EQ(program.substr(program.find_last_of(L"\\/") + 1),
              std::wstring(self).substr(std::wstring(self).find_last_of(L"\\/") + 1));
    EXPECT_EQ(GameShotFolder(L"D:\\Shots"), L"D:\\Shots\\output_shot_extras_tests");
    // Past MAX_PATH with a shot's name after it: the form that still works there.
    const std::wstring deep = L"C:\\" + std::wstring(150, L'd');
    EXPECT_EQ(GameShotFolder(deep), L"\\\\?\\" + deep + L"\\output_shot_extras_tests");
    TempFolder profile;
    const ScopedProfile profileVar(profile.path());
    EXPECT_EQ(GameShotFolder(L""), profile.path() + L"\\Pictures\\ZUNO\\output_shot_extras_tests");
    // Nothing was made.
    EXPECT_TRUE(ListFolder(profile.path()).empty());
    EXPECT_EQ(ProgramPathOf(nullptr), L"");
    EXPECT_EQ(ProgramPathOf(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFF0))), L"");
}
