/*
 * Writes raw registry values of several types under a key made for the test and checks the text
 * that basRegistry::GetRegistryValue gives for them. The fixture creates the key before a test and
 * deletes it afterwards, and store passes bytes through unchanged, so a test decides for itself
 * whether a terminator is stored. One parameterized test runs through the table of types, while
 * separate tests take an absent key, an absent value and names outside ASCII. Creating the key
 * under HKEY_LOCAL_MACHINE normally needs administrator rights; without them the assertion in
 * SetUp fails.
 */
#include "basRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The stored size is taken from data.size(), so the terminator has to be a character of the string
// itself; "" becomes one byte, not none.
std::string stringData(std::string text)
{
    text.push_back('\0');
    return text;
}

std::string dwordData(std::uint32_t number)
{
    std::string bytes;
    // Lowest byte first, as REG_DWORD keeps it: 2048 (0x800) gives the bytes 00 08 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(number >> (8 * i) & 0xFF));
    return bytes;
}

// A key of this process's own below HKEY_LOCAL_MACHINE\SOFTWARE, removed
// with everything in it after each test.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath_.c_str());
    }

    void store(const char* valueName, DWORD type, const std::string& data)
    {
        // A failed assertion leaves just this helper; the calling test runs on to its own check.
        ASSERT_EQ(RegSetValueExA(key_, valueName, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }

    const std::string keyPath_ = "SOFTWARE\\RelvantaTest" + std::to_string(GetCurrentProcessId());
    HKEY key_ = nullptr;
};

struct StoredValue {
    const char* name;
    DWORD type;
    std::string data;
    std::string expected;
};

// The length limit lies between two rows: 2047 characters and a terminator (2048 bytes) come back
// whole, one more gives "Not Found". The multi-string loses one of its two final nulls, and
// numbers are padded to three digits, so 7 reads "007".
const StoredValue storedValues[] = {
    {"String", REG_SZ, stringData("D:\\Apps"), "D:\\Apps"},
    {"EmptyString", REG_SZ, stringData(""), ""},
    {"StringWithoutData", REG_SZ, "", ""},
    {"String2047", REG_SZ, stringData(std::string(2047, 'x')), std::string(2047, 'x')},
    {"String2048", REG_SZ, stringData(std::string(2048, 'x')), "Not Found"},
    {"ExpandStringUnexpanded", REG_EXPAND_SZ, stringData("%SystemRoot%\\QJ"), "%SystemRoot%\\QJ"},
    {"MultiStringKeepsInnerTerminators", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0b\0", 4)},
    {"Dword0", REG_DWORD, dwordData(0), "000"},
    {"Dword7", REG_DWORD, dwordData(7), "007"},
    {"Dword2048", REG_DWORD, dwordData(2048), "2048"},
    {"DwordLargest", REG_DWORD, dwordData(4294967295U), "4294967295"},
    {"Binary0AFF", REG_BINARY, std::string("\x0A\xFF", 2), "0AFF"},
    {"EmptyBinary", REG_BINARY, "", ""},
};

class StoredValueTest : public RegistryKeyTest, public ::testing::WithParamInterface<StoredValue> { };

TEST_P(StoredValueTest, ReadsAsText)
{
    const StoredValue& value = GetParam();
    store("Value", value.type, value.data);
    EXPECT_EQ(basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, keyPath_, "Value"), value.expected);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Types, StoredValueTest, ::testing::ValuesIn(storedValues),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RegistryKeyTest, MissingKeyIsNotFound)
{
    // The value asked for exists in the parent key, so "Not Found" can come only from the absent
    // subkey.
    store("QJDirectory", REG_SZ, stringData("D:\\Apps"));
    EXPECT_EQ(basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, keyPath_ + "\\Absent", "QJDirectory"),
              "Not Found");
}

TEST_F(RegistryKeyTest, MissingValueIsNotFound)
{
    store("QJDirectory", REG_SZ, stringData("D:\\Apps"));
    EXPECT_EQ(basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, keyPath_, "QJPath"), "Not Found");
}

} // namespace

// Names and texts outside the ANSI code page, written as Windows keeps them
// (UTF-16), read as UTF-8.
TEST_F(RegistryKeyTest, ReadsAnyTextInUtf8)
{
    const std::wstring text = L"D:\\\u0410\u0440\u0445\u0438\u0432\\Gr\u00f6\u00dfe";
    // The size is in bytes and counts the terminator, hence one more character times
    // sizeof(wchar_t).
    ASSERT_EQ(RegSetValueExW(key_, L"\u041f\u0443\u0442\u044c", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(basRegistry::GetRegistryValue(basRegistry::hkeyLocalMachine, keyPath_, "\u041f\u0443\u0442\u044c"),
              "D:\\\u0410\u0440\u0445\u0438\u0432\\Gr\u00f6\u00dfe");
}
