// What Windows reads from the two programs' resources before they run: the
// application manifest (elevation, DPI, long paths, the systems they are
// made for, the common controls) and the version's copyright.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads manifest and version data straight from the executables' files, so neither program is
// started. The parameterised fixture runs each test once per Program row. A test turns the row's
// name into a path in the folder of the running test binary, whatever the current directory, and
// passes it to a reader that returns text. Both readers return an empty string when they find
// nothing, which the tests then report as a failed check.
std::filesystem::path besideThisSuite(const wchar_t* name)
{
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    return std::filesystem::path(own).parent_path() / name;
}

// Resource 1 of type RT_MANIFEST, the one the loader applies to a program.
std::string manifestOf(const std::filesystem::path& program)
{
    // These flags map the file for its resources only: its code does not run and its imports are
    // not loaded.
    const HMODULE module =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        ADD_FAILURE() << "cannot open " << program.string() << ": " << GetLastError();
        return {};
    }
    std::string text;
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = LoadResource(module, found);
        // Resource data carries no terminating null, so its length has to come from
        // SizeofResource. The copy must be made before FreeLibrary, which unmaps the bytes.
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

std::wstring versionString(const std::filesystem::path& program, const wchar_t* name)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<unsigned char> data(size);
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, data.data()))
        return {};
    void* value = nullptr;
    UINT length = 0;
    // The block name is language 0409 (US English) followed by code page 04b0 (1200, Unicode).
    // Strings stored under another pair are not found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || length == 0)
        return {};
    // The length counts the terminating null, so one is taken off. The zero check above keeps this
    // subtraction from wrapping round.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

struct Program {
    const wchar_t* name;
    // Also the expected answer for per-monitor DPI awareness.
    bool window;
};

class ProgramResources : public ::testing::TestWithParam<Program> { };

} // namespace

TEST_P(ProgramResources, CarryTheManifestAnAdministratorExpects)
{
    const std::string manifest = manifestOf(besideThisSuite(GetParam().name));
    ASSERT_FALSE(manifest.empty()) << "no manifest resource";
    // These are literal substring searches, so a different attribute order or spacing in the
    // manifest fails the test even if the meaning is the same.
    for (const char* part : {
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
             R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", // Windows 10 and 11
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\nin\n" << manifest;
    const bool perMonitor =
        manifest.find(R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2)") !=
        std::string::npos;
    // Checked both ways: the command-line program fails if it does declare PerMonitorV2.
    EXPECT_EQ(perMonitor, GetParam().window) << "per-monitor DPI awareness (v2) is the window's";
}

TEST_P(ProgramResources, NameTheirCopyrightAndLicence)
{
    EXPECT_EQ(versionString(besideThisSuite(GetParam().name), L"LegalCopyright"),
              L"Copyright (C) 2026 The Relvanta authors. MIT License.");
}

INSTANTIATE_TEST_SUITE_P(Both, ProgramResources,
                         ::testing::Values(Program{L"relvanta.exe", true}, Program{L"relvanta-extract.exe", false}),
                         [](const auto& row) { return row.param.window ? "Window" : "CommandLine"; });
