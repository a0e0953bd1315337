#include "basRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// What an administrator would write into the system-wide file for Dunmarra.
constexpr char dunmarraIni[] = R"([General]
QJDirectory=/opt/dunmarra
Empty=
Listed=/opt/Dunmarra, Inc

[QJ]
BinDirectory=/opt/dunmarra/qj/bin
)";

struct Lookup {
    const char* name;
    basRegistry::RegistryRoot root;
    const char* keyPath;
    const char* valueName;
    const char* expected;
};

constexpr basRegistry::RegistryRoot hkeyCurrentUser = 0x80000001U;

const Lookup lookups[] = {
    {"StoredText", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "QJDirectory", "/opt/dunmarra"},
    {"EmptyValue", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "Empty", ""},
    {"TextWithComma", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "Listed", "/opt/Dunmarra, Inc"},
    {"AbsentValue", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra", "QJPath", "Not Found"},
    {"SubkeyIsGroup", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra\\QJ", "BinDirectory", "/opt/dunmarra/qj/bin"},
    {"ValueOfParentKeyNotInSubkey", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra\\QJ", "QJDirectory", "Not Found"},
    {"AbsentSubkey", basRegistry::hkeyLocalMachine, "SOFTWARE\\Dunmarra\\Archive", "QJDirectory", "Not Found"},
    {"AbsentOrganisation", basRegistry::hkeyLocalMachine, "SOFTWARE\\Kelvane", "QJDirectory", "Not Found"},
    {"KeyOutsideSoftware", basRegistry::hkeyLocalMachine, "Dunmarra", "QJDirectory", "Not Found"},
    {"OtherRoot", hkeyCurrentUser, "SOFTWARE\\Dunmarra", "QJDirectory", "Not Found"},
};

class SystemSettingsTest : public ::testing::TestWithParam<Lookup> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, directory_.path());
        QFile file(directory_.filePath(QStringLiteral("Dunmarra.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(dunmarraIni), qint64(sizeof dunmarraIni - 1));
    }

private:
    QTemporaryDir directory_;
};

TEST_P(SystemSettingsTest, ReadsTheStoredText)
{
    const Lookup& lookup = GetParam();
    EXPECT_EQ(basRegistry::GetRegistryValue(lookup.root, lookup.keyPath, lookup.valueName),
              lookup.expected);
}

INSTANTIATE_TEST_SUITE_P(Lookups, SystemSettingsTest, ::testing::ValuesIn(lookups),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
