/*
 * Catches an open modal message box by polling, and gives tests a window that must leave nothing
 * behind. A handler has to exist before the call that opens the box, because that call blocks in
 * exec() and only the box's own event loop still fires the timer.
 */
#include "WindowTest.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

ModalBoxHandler::ModalBoxHandler(std::function<void(QMessageBox&)> act) : act_(std::move(act))
{
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped first, because act_ may run an event loop in which the timer would fire
            // again.
            timer_.stop();
            fired_ = true;
            shown_ = {box->text(),
                      box->windowTitle(),
                      box->icon(),
                      box->standardButtons(),
                      box->standardButton(box->defaultButton()),
                      box->parentWidget()};
            act_(*box);
        }
    });
    timer_.start(10);
}

void WindowTest::TearDown()
{
    window.reset();
    // Widgets given to deleteLater() would otherwise still be listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        left << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    EXPECT_TRUE(left.isEmpty()) << "top-level widgets left behind: " << ::testing::PrintToString(left);
}

frmMain& WindowTest::openWindow()
{
    // Destroyed first: the assignment alone would build the new window while the old one still
    // uses the store.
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

void WindowTest::click(const char* name) const
{
    QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
}
