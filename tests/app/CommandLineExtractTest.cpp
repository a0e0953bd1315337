// The window and relvanta-extract write the same file, and the same report,
// for the same dictionary.
#include "RunWindowTest.h"
#include "SqliteDatabase.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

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

// The report with the moment of its run taken out.
QByteArray withoutTheMoment(QByteArray page)
{
    const QRegularExpression when(QStringLiteral(R"("when":"[0-9T:Z-]+")"));
    EXPECT_EQ(QString::fromLatin1(page).count(when), 1);
    return QString::fromLatin1(page).replace(when, QStringLiteral(R"("when":"")")).toLatin1();
}

TEST_F(CommandLineExtractTest, WritesTheWindowsReportForTheSameRun)
{
    TestDatabase db(Server::Sqlite, workedExampleRows());
    const QString output = path(QStringLiteral("out.txt"));
    // The same previous file for both, so that both report the same changes.
    const QByteArray previous = fixtureBytes("worked-example.txt").replace("order2note", "order2memo");
    const auto putPrevious = [&] {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(previous);
    };

    putPrevious();
    const QTemporaryDir temporary;
    const EnvironmentVariable ownTemporary("TMPDIR", QFile::encodeName(temporary.path()));
    const StandInOpener opener;
    boxes.whileShown([](const MessageBoxRequest& box) {
        if (box.report) {
            box.report(nullptr);
        }
    });
    openActiveWindow();
    verified(db, output);
    answerNoToTheQuestion();
    extract();
    ASSERT_EQ(boxes.shown().size(), 2u);
    ASSERT_EQ(opener.opened().size(), 1);
    const QByteArray fromWindow = fileBytes(opener.opened()[0]);
    ASSERT_TRUE(fromWindow.contains(R"("relationshipsRemoved":["order2memo"])"));

    putPrevious();
    const QString report = path(QStringLiteral("report.html"));
    QProcess extractor;
    extractor.start(QStringLiteral(RELVANTA_EXTRACT),
                    {QStringLiteral("--dsn"), QString::fromStdString(db.sqlite()->dsn()), QStringLiteral("--db-type"),
                     QStringLiteral("MS SQL"), QStringLiteral("--owner"), QStringLiteral("sa"),
                     QStringLiteral("--alias"), QStringLiteral("salesdb"), QStringLiteral("--output"), output,
                     QStringLiteral("--report"), report, QStringLiteral("--quiet")});
    extractor.closeWriteChannel();
    ASSERT_TRUE(extractor.waitForFinished(120000)) << "relvanta-extract did not end";
    ASSERT_EQ(extractor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(extractor.exitCode(), 0) << extractor.readAllStandardError().toStdString();
    // The window read the columns when its "Show Report" was pressed.
    EXPECT_TRUE(fromWindow.contains(R"("catalogue":{"state":"read")")) << fromWindow.toStdString();
    EXPECT_EQ(withoutTheMoment(fileBytes(report)), withoutTheMoment(fromWindow));
}

} // namespace
