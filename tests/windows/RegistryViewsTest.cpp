// QJ's directory from the 32-bit registry view first, then the 64-bit one.
#include "basRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a test value into one, both or neither of the two registry views and checks which one
// GetRegistryValue returns. The process id in the key name keeps runs at the same time apart. The
// key lies under HKEY_LOCAL_MACHINE, so the suite needs the right to write there.
const std::string keyPath = "SOFTWARE\\RelvantaViews" + std::to_string(GetCurrentProcessId());

void store(REGSAM view, const std::string& text)
{
    HKEY key = nullptr;
    // A failed ASSERT here leaves only this helper; the calling test goes on to its own check.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "QJDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct ViewCase {
    const char* name;
    const char* in32; // nullptr: absent from that view
    const char* in64;
    const char* expected;
};

class RegistryViews : public ::testing::TestWithParam<ViewCase> {
protected:
    void TearDown() override
    {
        // Results are ignored because a case may have created the key in one view only, or in
        // none.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WOW64_32KEY, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WOW64_64KEY, 0);
    }
};

} // namespace

TEST_P(RegistryViews, ThirtyTwoBitViewFirst)
{
    if (GetParam().in32)
        store(KEY_WOW64_32KEY, GetParam().in32);
    if (GetParam().in64)
        store(KEY_WOW64_64KEY, GetParam().in64);
    EXPECT_EQ(basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, keyPath, "QJDirectory"),
              GetParam().expected);
}

// "Both" stores different paths, so C:\QJ32 in the result proves the order; "Neither" expects the
// notFound value.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryViews,
    ::testing::Values(ViewCase{"Only32", "C:\\Program Files (x86)\\QJ", nullptr, "C:\\Program Files (x86)\\QJ"},
                      ViewCase{"Only64", nullptr, "C:\\Program Files\\QJ", "C:\\Program Files\\QJ"},
                      ViewCase{"Both", "C:\\QJ32", "C:\\QJ64", "C:\\QJ32"},
                      ViewCase{"Neither", nullptr, nullptr, basRegistry::notFound}),
    [](const auto& test) { return std::string(test.param.name); });
