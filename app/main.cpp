/*
 * Creates the application before its window, then passes the event loop's result to endProgram.
 */
#include "ProgramEnd.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    frmMain window;
    window.show();
    return endProgram(QApplication::exec());
}
