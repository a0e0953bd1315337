// The window's close while a verification's login or a run's dictionary
// query waits on the database ends the program at once: the wait is given
// up, nothing is asked, the file is as it was.
#include "CData.h"
#include "FolderContents.h"
#include "Module1.h"
#include "PanelStatusBar.h"
#include "RunWindowTest.h"
#include "SilentServer.h"

#include <QApplication>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Waiting { SilentLogin, LockedQuery };

struct Closing {
    const char* name;
    Server server;
    Waiting waiting;
};

void PrintTo(const Closing& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingWhileWaitingTest : public RunWindowTest, public ::testing::WithParamInterface<Closing> {
protected:
    // Runs `press` inside the program's event loop and closes the window once
    // `waiting` holds; `took` is the time from the close to the loop's end.
    LoopEnd closeWhen(const std::function<void()>& press, const std::function<bool()>& waiting, Clock::duration& took)
    {
        Clock::time_point closedAt;
        DuringPump pump([&] {
            if (!waiting()) {
                return false;
            }
            closedAt = Clock::now();
            window->close();
            return true;
        });
        const LoopEnd end = pressInLoop(press);
        took = Clock::now() - closedAt;
        EXPECT_TRUE(pump.done()) << "the window was never closed";
        return end;
    }
};

TEST_P(ClosingWhileWaitingTest, EndsTheProgramAtOnce)
{
    const Closing& c = GetParam();
    RELVANTA_REQUIRE_SERVER(c.server);
    // SQLite's driver waits 100 s for the lock, and the silent server stays
    // so as long.
    TestDatabase db(c.server, workedExampleRows(), 100000);
    openActiveWindow();
    const QString output = path(QStringLiteral("out.txt"));
    const QByteArray previous = fixtureBytes("worked-example.txt");
    ASSERT_TRUE(writeBytes(output, previous));

    std::unique_ptr<SilentServer> silent;
    std::unique_ptr<CData> holder; // another connection, holding a lock
    std::function<void()> press;
    std::function<bool()> waiting;
    int passesWaited = 0;
    if (c.waiting == Waiting::SilentLogin) {
        silent = std::make_unique<SilentServer>(100s);
        Entries entries = db.entries(output);
        entries.DSN = QString::fromStdString(silent->dataSource(db.postgres()->server().database));
        enter(entries);
        press = [this] { verify(); };
        waiting = [&] { return silent->clients() > 0; };
    } else {
        verified(db, output);
        // To the data source the verification set.
        const Entries entries = db.entries(output);
        holder = std::make_unique<CData>(entries.UID.toStdString(), entries.PWD.toStdString());
        ASSERT_TRUE(holder->isOpen());
        if (c.server == Server::Sqlite) {
            holder->ExecuteSQL("BEGIN EXCLUSIVE");
        } else {
            holder->ExecuteSQL("BEGIN");
            holder->ExecuteSQL("LOCK TABLE adp_tbl_name_map IN ACCESS EXCLUSIVE MODE");
        }
        press = [this] { extract(); };
        // Once the run has started, it cannot get past its first dictionary
        // query: the passes after that come from its wait.
        waiting = [&] {
            const bool extracting = panels().value(1) == QStringLiteral("Extracting...");
            return extracting && ++passesWaited > 20;
        };
    }
    Clock::duration took{};
    const LoopEnd end = closeWhen(press, waiting, took);
    EXPECT_TRUE(end.beforeFailsafe) << "the event loop did not end with the close";
    RecordProperty("ended_after_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Measured at about 0.02 s (1 s for SQLite, whose driver does not end its
    // wait when cancelled); the waits themselves last 100 s.
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(end.lastWindowClosed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.shown().empty()) << "closing asks nothing";
    EXPECT_FALSE(busyPointer());
    EXPECT_EQ(fileBytes(output), previous);
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"}) << "no temporary, no lock";
    if (silent) {
        EXPECT_EQ(silent->clients(), 1) << "no second login after the close";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ClosingWhileWaitingTest,
    ::testing::Values(Closing{"PostgresLoginToASilentServer", Server::Postgres, Waiting::SilentLogin},
                      Closing{"PostgresQueryOnALockedTable", Server::Postgres, Waiting::LockedQuery},
                      Closing{"SqliteQueryOnALockedDatabase", Server::Sqlite, Waiting::LockedQuery}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
