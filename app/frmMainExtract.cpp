// "&Extract Schema": the extraction run, from its checks to the closing
// question and the import.
#include "frmMain.h"

#include "COrder.h"
#include "Module1.h"
#include "OutputError.h"
#include "PanelStatusBar.h"
#include "RunStopped.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <memory>

namespace {

// The hourglass while the engine works, restored on every way out.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { restore(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    void restore()
    {
        if (busy_) {
            busy_ = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool busy_ = true;
};

} // namespace

void frmMain::cmdExtract_Click()
{
    // The engine of the last verification, kept for the whole run even if a
    // verification during it replaces objOrder. The button is enabled only
    // after a verification, which always leaves one.
    const std::shared_ptr<COrder> order = objOrder;
    if (!order) {
        return;
    }
    if (cboOwner->currentText().isEmpty()) {
        showBox(QString::fromLatin1(RunTexts::noTableOwner), QStringLiteral("Table owner:"),
                MessageBoxIcon::Information);
        return;
    }
    if (txtDBAlias->text().isEmpty()) {
        showBox(QString::fromLatin1(RunTexts::noDBAlias), QStringLiteral("DB Alias:"),
                MessageBoxIcon::Information);
        return;
    }
    Module1::strOutputFile = toEngine(txtOutputFile->text());
    // A second press during this run replaces strOutputFile; this run's texts
    // keep naming the file it writes.
    const QString path = fromEngine(Module1::strOutputFile);

    try {
        outputSlot_.open(Module1::strOutputFile);
        outputSlot_.close();
    } catch (const OutputError& e) {
        showBox(QString::fromLatin1(RunTexts::writeTestFailed) + crlf + crlf +
                    promptText(std::string(e.what())),
                QStringLiteral("Error writing file:"), MessageBoxIcon::Critical);
        return;
    }

    StatusBar1->setPanelText(2, QStringLiteral("Extracting..."));
    BusyPointer pointer;
    StatusBar1->setPanelText(3, QStringLiteral("Writing to: ") + path);
    order->setParentForm(this);
    order->DBAlias(toEngine(txtDBAlias->text().toUpper()));
    try {
        order->GetInfo();
        StatusBar1->setPanelText(2, QStringLiteral("Primary keys..."));
        order->WritePKs(chkUserTables->checkState() != Qt::Unchecked);
    } catch (const RunStopped&) {
        return; // the window is closing: the program ends
    } catch (const std::exception& e) {
        pointer.restore();
        reportFailedExtraction(path, e.what());
        return;
    }

    pointer.restore();
    StatusBar1->setPanelText(2, QStringLiteral("Finished Extraction..."));
    StatusBar1->setPanelText(3, QStringLiteral("Saved to: ") + path);
    cmdExtract->setEnabled(false);
    const MessageBoxAnswer answer = showBox({QStringLiteral("Finished exporting relationships and keys.") + crlf +
                                                 QStringLiteral("Would you like to import to Vaultline?"),
                                             QStringLiteral("Finished:"), MessageBoxIcon::Question,
                                             MessageBoxButtons::YesNo, MessageBoxAnswer::Yes});
    if (answer == MessageBoxAnswer::Yes) {
        showBox(QStringLiteral("Relvanta is about to launch an QJ import command.") + crlf +
                    QStringLiteral("The command window will close when the import is complete in a few minutes."),
                QStringLiteral("Launching Import:"), MessageBoxIcon::Information);
        LaunchImport();
    } else {
        showBox(QStringLiteral("Relationship and primary key import file") + crlf + QStringLiteral("saved to ") +
                    txtOutputFile->text(),
                QStringLiteral("File Saved:"), MessageBoxIcon::Information);
    }
}

void frmMain::reportFailedExtraction(const QString& path, const std::string& description)
{
    // The engine has closed the file; what it holds is not to be imported.
    cmdExtract->setEnabled(false);
    StatusBar1->setPanelText(2, QStringLiteral("Extraction Failed..."));
    StatusBar1->setPanelText(3, QString::fromLatin1(RunTexts::incompleteFile) + path);
    showBox(QString::fromLatin1(RunTexts::extractionFailed) + crlf + crlf + promptText(description) + crlf +
                crlf + QString::fromLatin1(RunTexts::fileIncomplete),
            QStringLiteral("Error:"), MessageBoxIcon::Critical);
}
