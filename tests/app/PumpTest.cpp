/*
 * Checks that the window stays alive while a long run goes on: pumpEvents() delivers pending
 * events and its result tells the run whether to continue, and the progress bars found by name
 * drive the QProgressBar widgets. The small tests queue zero-delay timers, which fire only when
 * events are processed, and so show whether a pump really ran them. The last test puts the parts
 * together: it verifies, starts an extraction, watches the read bar from a timer and closes the
 * window in mid-read.
 */
#include "DictionarySql.h"
#include "SqliteDatabase.h"
#include "WindowTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

class PumpTest : public WindowTest { };

TEST_F(PumpTest, PumpLetsPendingEventsRunAndSaysGoOn)
{
    openWindow();
    window->show();
    bool ran = false;
    // A zero timer waits for the next event processing, so the flag can turn true only inside the
    // pumpEvents() call below.
    QTimer::singleShot(0, window.get(), [&ran] { ran = true; });
    EXPECT_TRUE(window->pumpEvents());
    EXPECT_TRUE(ran);
}

TEST_F(PumpTest, ClosingTheWindowDuringThePumpSaysStop)
{
    openWindow();
    window->show();
    // The close happens inside the pump, so that same call already has to return false, not just
    // the next one.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    EXPECT_FALSE(window->pumpEvents());
    EXPECT_FALSE(window->isVisible());

    // A second timer is queued after the close; the flag staying false shows that the pump
    // returned without processing events, rather than processing them and then saying stop.
    bool ranAfterClose = false;
    QTimer::singleShot(0, window.get(), [&ranAfterClose] { ranAfterClose = true; });
    EXPECT_FALSE(window->pumpEvents());
    EXPECT_FALSE(ranAfterClose) << "a closed window pumps no more events";
    EXPECT_TRUE(boxes.shown().empty()) << "closing asks nothing";
}

TEST_F(PumpTest, ClosingSavesNothing)
{
    openWindow();
    window->show();
    // The edit gives the window a value that differs from the store, so a save on closing would
    // leave a DSN key behind.
    window->findChild<QWidget*>(QStringLiteral("txtDSN"))->setProperty("text", QStringLiteral("UNSAVED"));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->pumpEvents());
    EXPECT_FALSE(store.hasKey(QStringLiteral("DSN")));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PumpTest, ProgressBarsByNameMoveTheirWidgets)
{
    openWindow();
    for (const char* name : {"ProgressBar1", "ProgressBar2", "ProgressBar3"}) {
        SCOPED_TRACE(name);
        ProgressBar& bar = window->progressBar(name);
        const auto* widget = control<QProgressBar>(name);
        EXPECT_EQ(bar.Max(), widget->maximum());
        EXPECT_EQ(bar.Value(), 0);
        // 40 and 25 are read back twice, through the ProgressBar and from the widget, so a wrapper
        // that merely remembered its values would fail.
        bar.setMax(40);
        bar.setValue(25);
        EXPECT_EQ(bar.Max(), 40);
        EXPECT_EQ(bar.Value(), 25);
        EXPECT_EQ(widget->maximum(), 40);
        EXPECT_EQ(widget->value(), 25);
    }
    EXPECT_NE(&window->progressBar("ProgressBar1"), &window->progressBar("ProgressBar2"));
    EXPECT_THROW(window->progressBar("ProgressBar4"), std::invalid_argument);
    // The lookup is case-sensitive, and an unknown name throws instead of returning some other
    // bar.
    EXPECT_THROW(window->progressBar("progressbar1"), std::invalid_argument);
}

TEST_F(PumpTest, AnEmptyRangeShowsAnEmptyBarNotABusyOne)
{
    openWindow();
    ProgressBar& bar = window->progressBar("ProgressBar1");
    bar.setMax(0);
    bar.setValue(0);
    // The bar reports the maximum it was given, 0, even though the widget below must hold a range
    // that is not empty.
    EXPECT_EQ(bar.Max(), 0);
    const auto* widget = control<QProgressBar>("ProgressBar1");
    EXPECT_LT(widget->minimum(), widget->maximum()) << "min = max = 0 would show Qt's busy indicator";
    EXPECT_EQ(widget->value(), 0);
}

// A dictionary of 200,000 relation rows takes a while to read: the pump
// lets the window's events run all along, the read bar moves between its
// passes, and a close during the read stops the run at once, before
// anything is written; the file stays as it was.
TEST_F(PumpTest, EventsRunWhileTheDictionaryIsReadAndACloseThenStopsTheRun)
{
    // 40 times 5000 makes the 200,000 relation rows.
    SqliteDatabase db(dictionarySql({{{"0", "site"}}, {}, {"table_site"}}) + generatedRelationsSql(40, 5000));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("clfy2qvr.txt"));
    const QByteArray previous = "the import file of an earlier run\r\n";
    {
        // The inner scope closes the file, and so flushes it, before the run starts.
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(previous), previous.size());
    }
    openWindow();
    window->show();
    control<QLineEdit>("txtDSN")->setText(QString::fromStdString(db.dsn()));
    control<QComboBox>("cboDBType")->setCurrentIndex(1); // MS SQL
    control<QComboBox>("cboOwner")->setEditText(QStringLiteral("dbo"));
    control<QLineEdit>("txtOutputFile")->setText(output);
    click("cmdVerify");
    ASSERT_TRUE(control<QPushButton>("cmdExtract")->isEnabled()) << "the verification failed";

    const auto* readBar = control<QProgressBar>("ProgressBar2");
    // Writing is recognised by a *.tmp file beside the output, hidden ones included.
    const auto writing = [&] {
        return !QDir(folder.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty();
    };
    std::vector<int> readValues; // the read bar at each event pass during the read
    bool wroteBeforeClose = false;
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, [&] {
        const int value = readBar->value();
        if (value <= 0) {
            return; // the read has not begun
        }
        // Only changes are recorded, so five entries mean the bar was seen at five successive
        // values, not five times at one.
        if (readValues.empty() || readValues.back() != value) {
            readValues.push_back(value);
        }
        // The folder is looked at before the close, since stopping the run could itself remove a
        // temporary file. The timer stops first so that a further pass cannot repeat the close or
        // overwrite the flag.
        if (readValues.size() == 5) {
            wroteBeforeClose = writing();
            pass.stop();
            window->close();
        }
    });
    // The timer has to be running before the click, because the passes it counts take place while
    // the click is being handled.
    pass.start(0);
    click("cmdExtract");
    pass.stop();

    // This must be fatal: back() below is undefined on an empty vector.
    ASSERT_EQ(readValues.size(), 5u) << "no five event passes while the dictionary was read";
    EXPECT_TRUE(std::is_sorted(readValues.begin(), readValues.end()));
    EXPECT_LT(readValues.back(), readBar->maximum()) << "closed after the read had ended";
    EXPECT_FALSE(wroteBeforeClose);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.shown().empty()) << "closing asks nothing";
    EXPECT_FALSE(writing());
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previous);
}

} // namespace
