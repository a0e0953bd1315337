// Writes a picture of the main window, as it opens with sample entries, to
// the file named on the command line.
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: relvanta_screenshot FILE.png\n";
        return 2;
    }

    // A store of its own: the user's settings stay out of the picture.
    frmMain window(SettingsStore(QStringLiteral("Relvanta-screenshot"), QStringLiteral("QVR_CLFY2QVR-screenshot")));
    const auto field = [&window](const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); };
    field("txtDSN")->setText(QStringLiteral("RelvantaDemo"));
    field("txtUID")->setText(QStringLiteral("sa"));
    field("txtPWD")->setText(QStringLiteral("password"));
    field("txtOutputFile")->setText(QStringLiteral("/home/user/relvanta/clfy2qvr.txt"));
    window.findChild<QComboBox*>(QStringLiteral("cboDBType"))->setCurrentIndex(1);
    window.findChild<QComboBox*>(QStringLiteral("cboOwner"))->setEditText(QStringLiteral("dbo"));
    window.show();
    QApplication::processEvents();

    if (!window.grab().save(arguments.at(1))) {
        QTextStream(stderr) << "relvanta_screenshot: cannot write " << arguments.at(1) << "\n";
        return 1;
    }
    return 0;
}
