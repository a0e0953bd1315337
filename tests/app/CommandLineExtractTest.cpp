// The window and relvanta-extract write the same file for the same
// dictionary.
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QProcess>

namespace {

class CommandLineExtractTest : public RunWindowTest { };

TEST_F(CommandLineExtractTest, WritesTheWindowsFileByteForByte)
{
    DictionaryRows rows = workedExampleRows();
    rows.tables.push_back("table_x_custom");
    rows.relations.push_back({"12", "note2parcel", "1", "parcel", "0", "parcel2note", "1", "note_ptr", "note_kind"});
    TestDatabase db(Server::Sqlite, rows);
    const QString fromWindow = path(QStringLiteral("window.txt"));
    const QString fromCommandLine = path(QStringLiteral("command line.txt"));

    openActiveWindow();
    verified(db, fromWindow);
    answerNoToTheQuestion();
    extract();
    ASSERT_EQ(boxes.shown().back(), fileSaved(fromWindow));

    QProcess extractor;
    extractor.start(QStringLiteral(RELVANTA_EXTRACT),
                    {QStringLiteral("--dsn"), QString::fromStdString(db.sqlite()->dsn()), QStringLiteral("--db-type"),
                     QStringLiteral("MS SQL"), QStringLiteral("--owner"), QStringLiteral("sa"),
                     QStringLiteral("--alias"), QStringLiteral("salesdb"), QStringLiteral("--output"), fromCommandLine,
                     QStringLiteral("--quiet")});
    extractor.closeWriteChannel();
    ASSERT_TRUE(extractor.waitForFinished(120000)) << "relvanta-extract did not end";
    ASSERT_EQ(extractor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(extractor.exitCode(), 0) << extractor.readAllStandardError().toStdString();

    const QByteArray windowFile = fileBytes(fromWindow);
    EXPECT_TRUE(windowFile.contains("CREATE PK SALESDB.sa.table_x_custom\r\n"));
    EXPECT_EQ(fileBytes(fromCommandLine), windowFile);
}

} // namespace
