/*
 * Checks what basRegistry::GetRegistryValue returns when a registry key is looked up in a
 * system-wide ini file. The fixture points QSettings at a temporary folder, and a test writes
 * Dunmarra.ini there before it asks for a value. SOFTWARE\Dunmarra selects the file and its
 * [General] group, and a longer key selects the group named by the rest. The rows of one table run
 * as separate tests on the same file, while the length limit, the byte order mark and the missing
 * file have tests of their own.
 */
#include "basRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// What an administrator would write into the system-wide file for Dunmarra:
// every value is the rest of its line after '=', byte for byte.
constexpr char dunmarraIni[] = "[General]\n"
                               "QJDirectory=/opt/dunmarra\n"
                               "Empty=\n"
                               "Listed=/opt/Dunmarra, Inc\n"
                               "Comma=/opt/a,b\n"
                               "Semicolon=/opt/a;b\n"
                               "Backslashes=D:\\Apps\\QJ\\\n"
                               "Doubled=\\\\server\\share\n"
                               "Spaces=  /opt/with  spaces  \n"
                               "Quoted=\"/opt/quoted\"\n"
                               "Single='x'\n"
                               "Percent=%U0041%20\n"
                               "NonAscii=/opt/Dunmärra/日本\n"
                               "Equals=a=b==c\n"
                               "Hash=/opt/#1\n"
                               "Crlf=/opt/dos\r\n"
                               "  Indented = /opt/indented\n"
                               "; QJDirectory=/commented\n"
                               "# Hashed=/commented\n"
                               "Twice=first\n"
                               "Twice=second\n"
                               "QJ\\Deeper=/opt/deeper\n"
                               "\n"
                               "[QJ]\n"
                               "BinDirectory=/opt/dunmarra/qj/bin\n"
                               "\n"
                               "[QJ\\Archive]\n"
                               "Folder=/srv/archive\n";

struct Lookup {
    // This becomes part of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    basRegistry::RegistryRoot root;
    const char* keyPath;
    const char* valueName;
    const char* expected;
};

// A root other than the local machine, used by the row that must find nothing although the file
// holds the value.
constexpr basRegistry::RegistryRoot hkeyCurrentUser = 0x80000001U;
constexpr basRegistry::RegistryRoot hklm = basRegistry::hkeyLocalMachine;

// A value is everything after the first '=', so Equals gives a=b==c and a comma makes no list.
// Blanks are trimmed from the name alone: "  Indented = /opt/indented" is found as Indented and
// keeps the blank before its path. Of a line end in CR LF neither byte belongs to the value. An
// existing but empty value gives "", which differs from "Not Found". QJ\Deeper under [General] is
// the same entry as Deeper in the group QJ, and of two equal names the later line counts.
const Lookup lookups[] = {
    {"StoredText", hklm, "SOFTWARE\\Dunmarra", "QJDirectory", "/opt/dunmarra"},
    {"EmptyValue", hklm, "SOFTWARE\\Dunmarra", "Empty", ""},
    {"TextWithCommaAndSpace", hklm, "SOFTWARE\\Dunmarra", "Listed", "/opt/Dunmarra, Inc"},
    {"Comma", hklm, "SOFTWARE\\Dunmarra", "Comma", "/opt/a,b"},
    {"Semicolon", hklm, "SOFTWARE\\Dunmarra", "Semicolon", "/opt/a;b"},
    {"Backslashes", hklm, "SOFTWARE\\Dunmarra", "Backslashes", "D:\\Apps\\QJ\\"},
    {"DoubledBackslashes", hklm, "SOFTWARE\\Dunmarra", "Doubled", "\\\\server\\share"},
    {"SpacesKept", hklm, "SOFTWARE\\Dunmarra", "Spaces", "  /opt/with  spaces  "},
    {"DoubleQuotesKept", hklm, "SOFTWARE\\Dunmarra", "Quoted", "\"/opt/quoted\""},
    {"SingleQuotesKept", hklm, "SOFTWARE\\Dunmarra", "Single", "'x'"},
    {"PercentNotDecoded", hklm, "SOFTWARE\\Dunmarra", "Percent", "%U0041%20"},
    {"NonAscii", hklm, "SOFTWARE\\Dunmarra", "NonAscii", "/opt/Dunmärra/日本"},
    {"EqualsAfterTheFirst", hklm, "SOFTWARE\\Dunmarra", "Equals", "a=b==c"},
    {"HashInsideAValue", hklm, "SOFTWARE\\Dunmarra", "Hash", "/opt/#1"},
    {"CrLfLineEnd", hklm, "SOFTWARE\\Dunmarra", "Crlf", "/opt/dos"},
    {"NameTrimmedValueNot", hklm, "SOFTWARE\\Dunmarra", "Indented", " /opt/indented"},
    {"CommentLinesIgnored", hklm, "SOFTWARE\\Dunmarra", "Hashed", "Not Found"},
    {"LastOfTwice", hklm, "SOFTWARE\\Dunmarra", "Twice", "second"},
    {"NameInOtherCase", hklm, "software\\Dunmarra", "qjdirectory", "/opt/dunmarra"},
    // The organisation names a file: its name keeps its letter case.
    {"OrganisationInOtherCase", hklm, "SOFTWARE\\DUNMARRA", "QJDirectory", "Not Found"},
    {"AbsentValue", hklm, "SOFTWARE\\Dunmarra", "QJPath", "Not Found"},
    {"SubkeyIsGroup", hklm, "SOFTWARE\\Dunmarra\\QJ", "BinDirectory", "/opt/dunmarra/qj/bin"},
    {"SubkeyInOtherCase", hklm, "SOFTWARE\\Dunmarra\\qj", "bindirectory", "/opt/dunmarra/qj/bin"},
    {"SubkeyOfSubkey", hklm, "SOFTWARE\\Dunmarra\\QJ\\Archive", "Folder", "/srv/archive"},
    {"SubkeyInTheName", hklm, "SOFTWARE\\Dunmarra\\QJ", "Deeper", "/opt/deeper"},
    {"ValueOfParentKeyNotInSubkey", hklm, "SOFTWARE\\Dunmarra\\QJ", "QJDirectory", "Not Found"},
    {"ValueOfSubkeyNotInParent", hklm, "SOFTWARE\\Dunmarra", "BinDirectory", "Not Found"},
    {"AbsentSubkey", hklm, "SOFTWARE\\Dunmarra\\Archive", "QJDirectory", "Not Found"},
    {"AbsentOrganisation", hklm, "SOFTWARE\\Kelvane", "QJDirectory", "Not Found"},
    {"KeyOutsideSoftware", hklm, "Dunmarra", "QJDirectory", "Not Found"},
    {"EmptyValueName", hklm, "SOFTWARE\\Dunmarra", "", "Not Found"},
    {"OtherRoot", hkeyCurrentUser, "SOFTWARE\\Dunmarra", "QJDirectory", "Not Found"},
};

class SystemSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory_.isValid());
        // This setting belongs to the whole process and is not put back, so each test sets the
        // path to its own folder before any lookup.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, directory_.path());
    }

    // The file name must match the organisation in the key, here Dunmarra. The file is closed when
    // the function returns, so the text is on disk before the lookup that follows.
    void write(const QByteArray& text) const
    {
        QFile file(directory_.filePath(QStringLiteral("Dunmarra.ini")));
        // Opened without the Text flag, so line ends are written as given and the CR LF row tests
        // what it says.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

private:
    QTemporaryDir directory_;
};

// Joins the folder and write() of the fixture with one row of the table as the parameter.
class LookupTest : public SystemSettingsTest, public ::testing::WithParamInterface<Lookup> { };

// The whole file is written for each row, so a lookup also has to pass over all the other entries,
// comments and groups.
TEST_P(LookupTest, ReadsTheStoredText)
{
    write(QByteArray(dunmarraIni));
    const Lookup& lookup = GetParam();
    EXPECT_EQ(basRegistry::GetRegistryValue(lookup.root, lookup.keyPath, lookup.valueName), lookup.expected);
}

// Uses the name of the row in place of the default running number, so a failure points to its row.
INSTANTIATE_TEST_SUITE_P(Lookups, LookupTest, ::testing::ValuesIn(lookups),
                         [](const auto& row) { return std::string(row.param.name); });

// The limit counts the bytes of the value alone, without its name. A value that is too long is
// reported as absent and is not cut short.
TEST_F(SystemSettingsTest, AValueOfAtMost2047BytesIsRead)
{
    const std::string longest(2047, 'x');
    // Long has exactly 2047 bytes. TooLong has the same text and one y more, 2048 bytes, and so
    // lies just past the limit.
    write(QByteArray("[General]\nLong=") + QByteArray::fromStdString(longest) +
          "\nTooLong=" + QByteArray::fromStdString(longest) + "y\n");
    EXPECT_EQ(basRegistry::GetRegistryValue(hklm, "SOFTWARE\\Dunmarra", "Long"), longest);
    EXPECT_EQ(basRegistry::GetRegistryValue(hklm, "SOFTWARE\\Dunmarra", "TooLong"), "Not Found");
}

// The three bytes of the mark must be skipped, or they would become part of the name and
// QJDirectory would not be found. A line before any group counts as [General], and a last line
// without a line end is still read.
TEST_F(SystemSettingsTest, KeysBeforeAnyGroupAndAFileWithAByteOrderMarkAndNoLastLineEnd)
{
    write("\xEF\xBB\xBFQJDirectory=/opt/first");
    EXPECT_EQ(basRegistry::GetRegistryValue(hklm, "SOFTWARE\\Dunmarra", "QJDirectory"), "/opt/first");
}

// Nothing is written here on purpose: the folder exists but holds no Dunmarra.ini, and the answer
// must be the same as for an absent value.
TEST_F(SystemSettingsTest, NoFile)
{
    EXPECT_EQ(basRegistry::GetRegistryValue(hklm, "SOFTWARE\\Dunmarra", "QJDirectory"), "Not Found");
}

} // namespace
