#include "ProgramEnd.h"
#include "frmMain.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    startProgram();
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) fails as the write error
    // it is, which the run reports, rather than killing the window.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication application(argc, argv);
    frmMain window;
    window.show();
    return endProgram(QApplication::exec());
}
