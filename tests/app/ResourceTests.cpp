// zuno.exe's resources read back the way Windows reads them: the version information that
// Explorer shows under Properties > Details, and the application manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The empty wide literal turns the whole concatenation wide, so ZUNO_EXE_PATH can be a plain
// narrow string literal supplied by the build.
const wchar_t kExe[] = L"" ZUNO_EXE_PATH;

// Each char becomes one wchar_t with no decoding, which is right for ASCII only. That is enough
// for ZUNO_VERSION, which is digits and dots.
std::wstring Widen(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The whole version block of the exe; empty when it has none.
std::vector<unsigned char> ReadVersionBlock() {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kExe, &ignored);
    std::vector<unsigned char> block(size);
    // A size of 0 means the first call failed, and the test short-circuits before the second. If
    // the second fails, the buffer holds nothing usable, so both failures end in the same empty
    // vector that callers assert on.
    if (size == 0 || GetFileVersionInfoW(kExe, 0, size, block.data()) == 0) {
        block.clear();
    }
    return block;
}

// A string of the first language the block lists; "<missing>" when there is none.
std::wstring StringValue(std::vector<unsigned char>& block, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    // Here the length comes back in bytes. Fewer than the four of one Translation would make
    // translations[0] read past the value.
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translations), &bytes) == 0 ||
        bytes < sizeof(Translation)) {
        return L"<missing>";
    }
    wchar_t path[128];
    // The string table is named by language and code page, each as four hex digits: 0x0409 and
    // 0x04B0 give \StringFileInfo\040904b0\ProductName. The part before the name takes 25
    // characters, so the names used here fit easily in 128. %ls means a wide string whichever way
    // the library reads %s.
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls",
                  static_cast<unsigned>(translations[0].language),
                  static_cast<unsigned>(translations[0].codePage), name);
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &chars) == 0 ||
        value == nullptr) {
        return L"<missing>";
    }
    return std::wstring(value);
}

// The text between <name ...> and the next tag; "<missing>" when the element is not there.
// The name must end at a space or '>' so that <dpiAware> is not taken for <dpiAwareness>.
std::string ElementText(const std::string& xml, const std::string& name) {
    std::size_t open = xml.find("<" + name);
    while (open != std::string::npos) {
        // The character after the name decides the match, and the bounds check yields '\0' when
        // the text ends there. For dpiAware, "<dpiAwareness>" gives 'n' and the search goes on. A
        // tag with a namespace prefix does not match, because the name must follow '<' directly.
        const char next = open + 1 + name.size() < xml.size() ? xml[open + 1 + name.size()] : '\0';
        if (next == ' ' || next == '>') {
            break;
        }
        open = xml.find("<" + name, open + 1);
    }
    if (open == std::string::npos) {
        return "<missing>";
    }
    const std::size_t start = xml.find('>', open);
    // If no '>' was found, start is npos and this search returns npos too, so the check below
    // covers both.
    const std::size_t end = xml.find('<', start);
    if (start == std::string::npos || end == std::string::npos) {
        return "<missing>";
    }
    // In "<dpiAware>true/pm</dpiAware>" start is 9 and end is 17, so 7 characters from index 10
    // are returned. Spaces and line breaks inside the element are kept.
    return xml.substr(start + 1, end - start - 1);
}

} // namespace

TEST(Resources, VersionNumbersAreTheProjectVersion) {
    std::vector<unsigned char> block = ReadVersionBlock();
    ASSERT_FALSE(block.empty()) << "zuno.exe has no version information";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT bytes = 0;
    ASSERT_NE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes), 0);
    // The fields are read through a pointer into block, so the test must stop here if the
    // structure is not complete.
    ASSERT_GE(bytes, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);

    // ZUNO_VERSION is "major.minor.patch", as project(VERSION) gives it.
    char* end = nullptr;
    // Each call leaves end on the character that stopped it, and end + 1 steps over the dot. Both
    // dots must therefore be present. The check after the third number refuses a suffix such as
    // "-rc1".
    const unsigned long major = std::strtoul(ZUNO_VERSION, &end, 10);
    const unsigned long minor = std::strtoul(end + 1, &end, 10);
    const unsigned long patch = std::strtoul(end + 1, &end, 10);
    ASSERT_EQ(*end, '\0') << ZUNO_VERSION;
    // Each DWORD packs two 16-bit numbers, the first in the high half. Version 1.2.3 expects
    // 0x00010002 here and 0x00030000 in the low part, which makes the fourth number 0.
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(Resources, VersionStringsNameTheProduct) {
    std::vector<unsigned char> block = ReadVersionBlock();
    ASSERT_FALSE(block.empty()) << "zuno.exe has no version information";
    const struct {
        const wchar_t* name;
        // An owning string, because Widen returns temporaries that a stored pointer would outlive.
        std::wstring value;
    } cases[] = {
        {L"ProductName", L"ZUNO"},
        {L"FileVersion", Widen(ZUNO_VERSION)},
        {L"ProductVersion", Widen(ZUNO_VERSION)},
        {L"OriginalFilename", L"zuno.exe"},
        {L"LegalCopyright", L"Copyright (c) 2026 ZUNO contributors"},
    };
    // These texts are compared whole, so a change to one of them in the resource has to be
    // repeated in the table above.
    for (const auto& c : cases) {
        EXPECT_EQ(StringValue(block, c.name), c.value) << c.name;
    }
    const std::wstring description = StringValue(block, L"FileDescription");
    // The search for ZUNO would fail on "<missing>" as well; this check tells an absent
    // description from one with other wording.
    EXPECT_NE(description, L"<missing>");
    EXPECT_NE(description.find(L"ZUNO"), std::wstring::npos);
}

TEST(Resources, ManifestAsksForLongPathsAndPerMonitorV2) {
    // Loaded as data, the exe is mapped for its resources and none of its code runs.
    HMODULE exe =
        LoadLibraryExW(kExe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << "LoadLibraryExW error " << GetLastError();
    std::string manifest;
    // RT_MANIFEST (24), spelled wide whatever UNICODE says.
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found != nullptr ? LoadResource(exe, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr) {
        // The locked bytes belong to the mapped module, so they are copied before FreeLibrary. The
        // size is passed because a resource has no terminating zero to rely on.
        manifest.assign(static_cast<const char*>(bytes), SizeofResource(exe, found));
    }
    FreeLibrary(exe);
    // Asserted only after FreeLibrary, since a failed ASSERT returns at once and would leave the
    // module loaded.
    ASSERT_FALSE(manifest.empty()) << "zuno.exe has no manifest resource 1";

    const struct {
        const char* element;
        const char* text;
    } cases[] = {
        {"longPathAware", "true"},
        {"dpiAwareness", "PerMonitorV2"},
        {"dpiAware", "true/pm"},
    };
    // dpiAware and dpiAwareness are both expected: Windows versions that do not know the newer
    // element fall back to the older one.
    for (const auto& c : cases) {
        EXPECT_EQ(ElementText(manifest, c.element), c.text) << c.element;
    }
    // Windows 10 and 11 share one compatibility GUID.
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
              std::string::npos);
    // Like the GUID above, this is a plain text search, so quotes and spacing must match exactly.
    // With asInvoker the program runs with the rights of whoever starts it and asks for no
    // elevation.
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}
