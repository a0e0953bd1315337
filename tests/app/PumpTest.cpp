#include "WindowTest.h"

#include <QProgressBar>
#include <QTimer>

#include <stdexcept>

namespace {

class PumpTest : public WindowTest {};

TEST_F(PumpTest, PumpLetsPendingEventsRunAndSaysGoOn)
{
    openWindow();
    window->show();
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&ran] { ran = true; });
    EXPECT_TRUE(window->pumpEvents());
    EXPECT_TRUE(ran);
}

TEST_F(PumpTest, ClosingTheWindowDuringThePumpSaysStop)
{
    openWindow();
    window->show();
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    EXPECT_FALSE(window->pumpEvents());
    EXPECT_FALSE(window->isVisible());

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
        bar.setMax(40);
        bar.setValue(25);
        EXPECT_EQ(bar.Max(), 40);
        EXPECT_EQ(bar.Value(), 25);
        EXPECT_EQ(widget->maximum(), 40);
        EXPECT_EQ(widget->value(), 25);
    }
    EXPECT_NE(&window->progressBar("ProgressBar1"), &window->progressBar("ProgressBar2"));
    EXPECT_THROW(window->progressBar("ProgressBar4"), std::invalid_argument);
    EXPECT_THROW(window->progressBar("progressbar1"), std::invalid_argument);
}

TEST_F(PumpTest, AnEmptyRangeShowsAnEmptyBarNotABusyOne)
{
    openWindow();
    ProgressBar& bar = window->progressBar("ProgressBar1");
    bar.setMax(0);
    bar.setValue(0);
    EXPECT_EQ(bar.Max(), 0);
    const auto* widget = control<QProgressBar>("ProgressBar1");
    EXPECT_LT(widget->minimum(), widget->maximum()) << "min = max = 0 would show Qt's busy indicator";
    EXPECT_EQ(widget->value(), 0);
}

} // namespace
