// "&Verify Connection": a new engine for the fields, and with it the
// connection the next extraction run works with.
#include "frmMain.h"

#include "ConnectionVerification.h"
#include "ModalScope.h"
#include "Module1.h"
#include "PanelStatusBar.h"
#include "CData.h"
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
    if (cboDBType->currentText().isEmpty()) {
        showBox(QString::fromLatin1(RunTexts::noDatabaseType), programTitle, MessageBoxIcon::Information);
        return;
    }
    strDSN = txtDSN->text();
    if (strDSN.isEmpty()) {
        cmdExtract->setEnabled(false);
        StatusBar1->setPanelText(1, QString::fromLatin1(CData::failureText));
        return;
    }
    StatusBar1->setPanelText(2, QString());
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(3, QString());
    StatusBar1->setPanelText(1, StatusText::connecting);
    // The window processes no events until the engine is complete.
    StatusBar1->repaint();

    // The entries, the password among them, live only for this call. While
    // a login waits, only the window's close gets through: the user's input
    // waits for the engine, and the window says nothing of its own.
    const ModalScope wait(modal_);
    Verification verification = verifyConnection(
        {toEngine(strDSN), toEngine(txtUID->text()), toEngine(txtPWD->text()), toEngine(cboDBType->currentText()),
         toEngine(cboOwner->currentText())},
        outputSlot_,
        [this](const std::string& prompt, const std::string& title) {
            showBox(promptText(prompt), fromEngine(title), MessageBoxIcon::Information);
        },
        [this] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !closed_;
        });
    if (verification.stopped) {
        return; // the window is closing: the program ends
    }
    objOrder = std::move(verification.engine);

    StatusBar1->setPanelText(1, fromEngine(Module1::strConnectStatus));
    cmdExtract->setEnabled(verification.connected);
    if (verification.connected) {
        cmdExtract->setFocus();
    }
}
