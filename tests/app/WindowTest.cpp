#include "WindowTest.h"

#include <QApplication>
#include <QTest>

void WindowTest::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        left << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    EXPECT_TRUE(left.isEmpty()) << "top-level widgets left behind: " << ::testing::PrintToString(left);
}

frmMain& WindowTest::openWindow()
{
    window.reset();
    window = std::make_unique<frmMain>(store.store(), boxes.seam());
    return *window;
}

frmMain& WindowTest::openWindowWithRealBoxes()
{
    window.reset();
    window = std::make_unique<frmMain>(store.store());
    return *window;
}

void WindowTest::showActive()
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}
