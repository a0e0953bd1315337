#include "ImportCommand.h"
#include "ProcessStart.h"
#include "RunWindowTest.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <string>

namespace {

const QString crlf = QStringLiteral("\r\n");
const QString defaultTemplate = QString::fromLatin1(ImportCommand::defaultTemplate);
// Serves as text for the field only; these tests build command lines with it and do not open it.
const QString outputFile = QStringLiteral("C:\\Temp\\clfy2qvr.txt");
// Expected both from a direct call of ReplaceVariables() and from an import after a run.
const MessageBoxRequest qjNotFound = okBox(QStringLiteral("Could not find QJBATCH.EXE file for import."),
                                           QStringLiteral("Error:"), MessageBoxIcon::Critical);

// The command line built from a template, with QJ's directory as the
// registry gives it, the output file C:\Temp\clfy2qvr.txt and the QVR
// directory KELVANEDIR, shown as its arguments divide.
struct Expansion {
    const char* name;
    // Without a value there is no registry entry; an empty string is an entry that holds nothing.
    // Both must count as not found.
    std::optional<QString> qjDirectory;
    QString commandTemplate;
    // Empty for the rows without a directory, where no part of the template may come back.
    QString expected;
};

void PrintTo(const Expansion& e, std::ostream* out)
{
    *out << e.name;
}

class ReplaceVariablesTest : public WindowTest, public ::testing::WithParamInterface<Expansion> { };

TEST_P(ReplaceVariablesTest, ExpandsWithTheRegistryAndTheFields)
{
    const Expansion& c = GetParam();
    QjRegistry registry(c.qjDirectory);
    openWindow();
    control<QLineEdit>("txtOutputFile")->setText(outputFile);
    control<QLineEdit>("txtQVRDirectory")->setText(QStringLiteral("KELVANEDIR"));
    // The optional is tested before it is read, and an empty directory is put with the missing
    // one.
    const bool found = c.qjDirectory && !c.qjDirectory->isEmpty();
    if (!found) {
        // Queued before the call, because the box comes up inside ReplaceVariables().
        boxes.answer(MessageBoxAnswer::Ok);
    }

    EXPECT_EQ(window->ReplaceVariables(c.commandTemplate), c.expected);

    if (found) {
        EXPECT_TRUE(boxes.shown().empty());
    } else {
        EXPECT_EQ(boxes.shown(), std::vector<MessageBoxRequest>{qjNotFound});
    }
}

// The rows fix the rules of expansion. A missing directory gives an empty result even for a
// template that does not use it. An argument with a blank comes back in single quotes. A trailing
// backslash is kept, giving "D:\Apps\\QJ". An inserted value is not expanded again, so a directory
// named "D:\%OutputFile%" stays as it is. Names match in any case and as often as they occur, and
// unknown ones are left in place.
INSTANTIATE_TEST_SUITE_P(
    Templates, ReplaceVariablesTest,
    ::testing::Values(
        Expansion{"NoRegistryValue", std::nullopt, defaultTemplate, {}},
        Expansion{"NoRegistryValuePlainCommand", std::nullopt, QStringLiteral("run.exe /x"), {}},
        Expansion{"EmptyRegistryValue", QString(), defaultTemplate, {}},
        Expansion{"DefaultTemplate", QStringLiteral("D:\\Apps"), defaultTemplate,
                  QStringLiteral("D:\\Apps\\QJ\\BIN\\QJBATCH.EXE /IMPORT INPUT=C:\\Temp\\clfy2qvr.txt QVR=KELVANEDIR")},
        Expansion{"DirectoryWithSpaces", QStringLiteral("/opt/QJ Suite"), defaultTemplate,
                  QStringLiteral("'/opt/QJ Suite\\QJ\\BIN\\QJBATCH.EXE' /IMPORT INPUT=C:\\Temp\\clfy2qvr.txt "
                                 "QVR=KELVANEDIR")},
        Expansion{"TrailingBackslash", QStringLiteral("D:\\Apps\\"), QStringLiteral("%QJpath%%QJBATCHpath%"),
                  QStringLiteral("D:\\Apps\\\\QJ\\BIN\\QJBATCH.EXE")},
        Expansion{"DirectoryHoldingAPlaceholder", QStringLiteral("D:\\%OutputFile%"), QStringLiteral("%QJpath%"),
                  QStringLiteral("D:\\%OutputFile%")},
        Expansion{"NoPlaceholder", QStringLiteral("/opt/qj"), QStringLiteral("run.exe /x"),
                  QStringLiteral("run.exe /x")},
        Expansion{"AnyCaseAndTwice", QStringLiteral("/opt/qj"),
                  QStringLiteral("%outputfile% %OUTPUTFILE% %qvrDIRECTORY% %QJPATH%"),
                  QStringLiteral("C:\\Temp\\clfy2qvr.txt C:\\Temp\\clfy2qvr.txt KELVANEDIR /opt/qj")},
        Expansion{"Misspelt", QStringLiteral("/opt/qj"), QStringLiteral("%OutputFle% %QJ path% %%"),
                  QStringLiteral("%OutputFle% %QJ path% %%")},
        Expansion{"EmptyTemplate", QStringLiteral("/opt/qj"), QString(), QString()}),
    [](const auto& row) { return std::string(row.param.name); });

class ImportCommandTest : public WindowTest { };

// One window and one template give two results, so neither field may be remembered from the first
// call.
TEST_F(ImportCommandTest, ReplaceVariablesReadsTheFieldsWhenItBuilds)
{
    QjRegistry registry(QStringLiteral("/opt/qj"));
    openWindow();
    const QString commandTemplate = QStringLiteral("%OutputFile% %QVRDirectory%");
    control<QLineEdit>("txtOutputFile")->setText(QStringLiteral("a.txt"));
    control<QLineEdit>("txtQVRDirectory")->setText(QStringLiteral("Q1"));
    EXPECT_EQ(window->ReplaceVariables(commandTemplate), QStringLiteral("a.txt Q1"));
    control<QLineEdit>("txtOutputFile")->setText(QStringLiteral("b.txt"));
    control<QLineEdit>("txtQVRDirectory")->setText(QStringLiteral("Q2"));
    EXPECT_EQ(window->ReplaceVariables(commandTemplate), QStringLiteral("b.txt Q2"));
}

TEST_F(ImportCommandTest, ReplaceVariablesRefusesAQuoteLeftOpen)
{
    QjRegistry registry(QStringLiteral("/opt/qj"));
    openWindow();
    boxes.answer(MessageBoxAnswer::Ok);
    EXPECT_EQ(window->ReplaceVariables(QStringLiteral("run.exe \"a b")), QString());
    EXPECT_EQ(boxes.shown(),
              std::vector<MessageBoxRequest>{okBox(QStringLiteral("The import command line has an unclosed quote:") +
                                                       crlf + crlf + QStringLiteral("run.exe \"a b"),
                                                   QStringLiteral("Error:"), MessageBoxIcon::Critical)});
}

// The import started by a Yes to the closing question.
class LaunchImportTest : public RunWindowTest {
protected:
    // A run of the worked example answered Yes, with the command line typed
    // in, line by line.
    void runAndImport(const QStringList& commandLines, const std::vector<MessageBoxAnswer>& moreAnswers = {})
    {
        db.emplace(Server::Sqlite, workedExampleRows());
        openActiveWindow();
        enter(db->entries(output));
        control<QLineEdit>("txtQVRDirectory")->setText(qvrDirectory);
        auto* commandLine = control<QPlainTextEdit>("txtCommandLine");
        commandLine->setFocus();
        for (qsizetype i = 0; i < commandLines.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(commandLine, Qt::Key_Return);
            }
            QTest::keyClicks(commandLine, commandLines[i]);
        }
        verify();
        ASSERT_TRUE(extractEnabled());
        boxes.answer(MessageBoxAnswer::Yes);
        boxes.answer(MessageBoxAnswer::Ok);
        for (const MessageBoxAnswer answer : moreAnswers) {
            boxes.answer(answer);
        }
        extract();
        ASSERT_GE(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0], closingQuestion());
        EXPECT_EQ(boxes.shown()[1], launchingImport());
    }
    // The boxes after "Launching Import:".
    std::vector<MessageBoxRequest> afterLaunching() const { return {boxes.shown().begin() + 2, boxes.shown().end()}; }

    std::optional<TestDatabase> db;
    const QString output = path(QStringLiteral("import file.txt"));
    QString qvrDirectory = QStringLiteral("KELVANEDIR");
};

// The quotes around %OutputFile% hold the name with its blank together and are gone from what the
// importer receives: INPUT= and the path arrive as one argument.
TEST_F(LaunchImportTest, StartsTheImporterWithTheExpandedArguments)
{
    StandInImporter importer;
    QjRegistry registry(QStringLiteral("/opt/qj"));
    runAndImport({importer.program() + QStringLiteral(" /IMPORT INPUT=\"%OutputFile%\" QVR=%QVRDirectory%")});
    EXPECT_TRUE(afterLaunching().empty());
    EXPECT_EQ(importer.received(), (QStringList{importer.program(), QStringLiteral("/IMPORT"),
                                                QStringLiteral("INPUT=") + output, QStringLiteral("QVR=KELVANEDIR")}));
}

TEST_F(LaunchImportTest, LinesOfTheCommandLineSeparateArguments)
{
    StandInImporter importer;
    // Needed although the command has no %QJpath%, since a missing directory stops any import.
    QjRegistry registry(QStringLiteral("/opt/qj"));
    runAndImport({importer.program() + QStringLiteral(" /IMPORT"), QStringLiteral("QVR=%QVRDirectory%")});
    EXPECT_TRUE(afterLaunching().empty());
    EXPECT_EQ(importer.received(),
              (QStringList{importer.program(), QStringLiteral("/IMPORT"), QStringLiteral("QVR=KELVANEDIR")}));
}

TEST_F(LaunchImportTest, AProgramThatCannotStartIsSaidWithTheCommandLine)
{
    QjRegistry registry(QStringLiteral("/opt/qj"));
    const QString program = path(QStringLiteral("no such importer"));
    runAndImport({QLatin1Char('"') + program + QStringLiteral("\" /IMPORT"), QStringLiteral("QVR=%QVRDirectory%")},
                 {MessageBoxAnswer::Ok});
    // The field's two lines divide as blanks do; the program's path is quoted.
    const QString command = QLatin1Char('\'') + program + QStringLiteral("' /IMPORT QVR=KELVANEDIR");
    // Starts the same missing program directly to learn the system's own wording, so the expected
    // box does not depend on the platform or its language.
    const std::string description =
        ProcessStart::start({program.toStdString(), "/IMPORT", "QVR=KELVANEDIR"}).errorDescription;
    // An empty text would mean that the program had started, and the comparison below would prove
    // nothing.
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(afterLaunching(),
              std::vector<MessageBoxRequest>{okBox(QStringLiteral("Could not start the import command:") + crlf + crlf +
                                                       QString::fromStdString(description) + crlf + crlf + command,
                                                   QStringLiteral("Error:"), MessageBoxIcon::Critical)});
}

TEST_F(LaunchImportTest, AQuoteLeftOpenStartsNothingAndSaysSo)
{
    StandInImporter importer;
    QjRegistry registry(QStringLiteral("/opt/qj"));
    const QString firstLine = importer.program() + QStringLiteral(" /IMPORT INPUT=\"%OutputFile%");
    runAndImport({firstLine, QStringLiteral("QVR=%QVRDirectory%")}, {MessageBoxAnswer::Ok});
    EXPECT_EQ(afterLaunching(), std::vector<MessageBoxRequest>{
                                    okBox(QStringLiteral("The import command line has an unclosed quote:") + crlf +
                                              crlf + firstLine + crlf + QStringLiteral("QVR=%QVRDirectory%"),
                                          QStringLiteral("Error:"), MessageBoxIcon::Critical)});
    EXPECT_FALSE(importer.ran());
}

// An empty value leaves its argument empty: the others keep their places.
TEST_F(LaunchImportTest, AnEmptyValueKeepsItsArgument)
{
    StandInImporter importer;
    QjRegistry registry(QStringLiteral("/opt/qj"));
    qvrDirectory.clear();
    runAndImport({importer.program() + QStringLiteral(" QVR=%QVRDirectory% %QVRDirectory% \"\" /IMPORT")});
    EXPECT_TRUE(afterLaunching().empty());
    EXPECT_EQ(importer.received(), (QStringList{importer.program(), QStringLiteral("QVR="), QString(), QString(),
                                                QStringLiteral("/IMPORT")}));
}

// The command names a program that exists and could run, so the missing registry value is the only
// thing that can hold it back.
TEST_F(LaunchImportTest, WithoutQJsDirectoryNothingStarts)
{
    StandInImporter importer;
    QjRegistry registry(std::nullopt);
    runAndImport({importer.program()}, {MessageBoxAnswer::Ok});
    EXPECT_EQ(afterLaunching(), std::vector<MessageBoxRequest>{qjNotFound});
    EXPECT_FALSE(importer.ran());
}

// The directory is found here, so the box about the empty command cannot be confused with the one
// for a missing QJBATCH.EXE.
TEST_F(LaunchImportTest, AnEmptyCommandLineStartsNothingAndSaysSo)
{
    QjRegistry registry(QStringLiteral("/opt/qj"));
    runAndImport({}, {MessageBoxAnswer::Ok});
    EXPECT_EQ(afterLaunching(), std::vector<MessageBoxRequest>{
                                    okBox(QStringLiteral("The import command line is empty, so no import was started."),
                                          QStringLiteral("Error:"), MessageBoxIcon::Critical)});
}

} // namespace
