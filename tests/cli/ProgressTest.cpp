#include "CliHarness.h"
#include "FixtureText.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pseudo terminal: its own end stays open, so that what was written to it
// can be read after the writer has gone.
class Terminal {
public:
    Terminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo terminal");
        name_ = ptsname(master_);
        slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        close(slave_);
        close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    QString name() const { return QString::fromStdString(name_); }
    std::string written() const
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

std::string progressOnATerminal(const QStringList& arguments)
{
    Terminal terminal;
    PrivateOdbcIni::instance();
    QProcess process;
    process.setStandardErrorFile(terminal.name());
    process.start(QStringLiteral(RELVANTA_EXTRACT), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    return terminal.written();
}

TEST(Progress, OneLineThatRedrawsItselfOnATerminalOnly)
{
    // With its link table the worked example has no findings, whose line
    // would follow the progress.
    SqliteDatabase db(fixtureText("worked-example.sql") + "CREATE TABLE table_mtm_tag3_order7 (objid INTEGER);");
    TestFolder folder;
    const QStringList arguments = sqliteArguments(db.dsn(), folder.path("out.txt"));

    const std::string line = progressOnATerminal(arguments);
    EXPECT_EQ(line.rfind("\rRead Relations: ", 0), 0u) << line;
    for (const char* pass : {"  Relation Offset: ", "  Write Relations: "})
        EXPECT_NE(line.find(pass), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "more than one line: " << line;
    // The line is wiped at the end, so that what follows starts clean.
    const auto wipe = line.rfind('\r', line.size() - 2);
    ASSERT_NE(wipe, std::string::npos);
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(line.find_first_not_of(' ', wipe + 1), line.size() - 1) << line;

    EXPECT_EQ(progressOnATerminal(arguments + QStringList{"--quiet"}), "");
}

} // namespace
