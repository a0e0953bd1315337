// "&Verify Connection": a new engine for the fields, and with it the
// connection the next extraction run works with.
#include "frmMain.h"

#include "ConnectionVerification.h"
#include "ModalScope.h"
#include "PanelStatusBar.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

void frmMain::verify()
{
    const QString dsn = txtDSN->text();
    Verification verification = [&] {
        // The entries, the password among them, live only for this call.
        // While a login waits, only the window's close gets through: the
        // user's input waits for the engine, and the window says nothing of
        // its own.
        const ModalScope wait(modal_);
        return verifyConnection(
            {toEngine(dsn), toEngine(txtUID->text()), toEngine(txtPWD->text()), toEngine(cboDBType->currentText()),
             toEngine(cboOwner->currentText())},
            outputSlot_,
            [this](const std::string& prompt, const std::string& title, const std::string& details) {
                showBox({.prompt = promptText(prompt),
                         .title = fromEngine(title),
                         .icon = MessageBoxIcon::Information,
                         .details = promptText(details)});
            },
            [this] {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                return !closed_;
            },
            [this] {
                StatusBar1->setPanelText(2, QString());
                StatusBar1->setPanelText(1, QString());
                StatusBar1->setPanelText(3, QString());
                StatusBar1->setPanelText(1, StatusText::connecting);
                // The window processes no events until the engine is complete.
                StatusBar1->repaint();
            });
    }();

    switch (verification.outcome) {
    case Verification::Outcome::NoDatabaseType:
        showBox(QString::fromLatin1(RunTexts::noDatabaseType), programTitle, MessageBoxIcon::Information);
        return;
    case Verification::Outcome::Stopped:
        return; // the window is closing: the program ends
    case Verification::Outcome::NoDataSource:
        strDSN = dsn;
        cmdExtract->setEnabled(false);
        StatusBar1->setPanelText(1, fromEngine(verification.statusText));
        return;
    case Verification::Outcome::NotConnected:
    case Verification::Outcome::Connected:
        break;
    }
    strDSN = dsn;
    objOrder = std::move(verification.engine);
    StatusBar1->setPanelText(1, fromEngine(verification.statusText));
    cmdExtract->setEnabled(verification.connected);
    if (verification.connected) {
        cmdExtract->setFocus();
    }
}
