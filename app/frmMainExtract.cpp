// "&Extract Schema": the extraction run presented in the window, from its
// checks to the closing question and the import.
#include "frmMain.h"

#include "COrder.h"
#include "ChangeSummary.h"
#include "ExtractionRun.h"
#include "FindingsReport.h"
#include "PanelStatusBar.h"
#include "ReportPage.h"
#include "RunRecord.h"
#include "RunReport.h"
#include "RunStopped.h"
#include "RunTexts.h"
#include "WindowText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// The details list this many rows of a kind; the report lists all.
constexpr std::size_t detailRows = 100;
constexpr char reportListsAll[] = "the report lists all";

} // namespace

// The hourglass while the engine works, restored on every way out.
class frmMain::BusyPointer {
public:
    BusyPointer() = default;
    ~BusyPointer() { restore(); }
    // A copy would take busy_ with it and pop the same cursor a second time.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    // Qt stacks override cursors, so busy_ keeps repeated calls from pushing more than one;
    // restore() then has exactly one to pop.
    void set()
    {
        if (!busy_) {
            busy_ = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    // Called by hand before the closing boxes and again by the destructor, which then finds busy_
    // false and leaves the cursor stack alone.
    void restore()
    {
        if (busy_) {
            busy_ = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool busy_ = false;
};

void frmMain::extractSchema()
{
    // The engine of the last verification, kept for the whole run even if a
    // verification during it replaces objOrder. The button is enabled only
    // after a verification, which always leaves one.
    const std::shared_ptr<COrder> order = objOrder;
    if (!order) {
        return;
    }
    BusyPointer pointer;
    BusyPointer* const outerRun = std::exchange(runPointer_, &pointer);
    QStringList notes;
    RunRecord record(outputSlot_, toEngine(txtOutputFile->text()), true,
                     [&notes](const std::string& note) { notes << fromEngine(note); });
    RunRecord* const outerRecord = std::exchange(runRecord_, &record);
    ExtractionEntries entries{toEngine(cboOwner->currentText()), toEngine(txtDBAlias->text()),
                              pathToEngine(txtOutputFile->text()), chkUserTables->checkState() != Qt::Unchecked};
    // The columns are read only when the "Finished:" box is asked for them;
    // the comments, which the reading drops otherwise, are kept for its
    // "Show Report".
    entries.keepRun = true;
    entries.relationComments = true;
    const struct KeptRun {
        COrder& order;
        ~KeptRun() { order.releaseRun(); }
    } kept{*order};
    ExtractionOutcome outcome = runExtraction(entries, *order, outputSlot_, *this);
    runRecord_ = outerRecord;
    runPointer_ = outerRun;
    pointer.restore();

    const QString path = pathFromEngine(outcome.path);
    switch (outcome.kind) {
    case ExtractionOutcome::Kind::Refused:
        switch (outcome.check) {
        case ExtractionOutcome::Check::TableOwner:
            showBox(fromEngine(outcome.message), QStringLiteral("Table owner:"), MessageBoxIcon::Information);
            break;
        case ExtractionOutcome::Check::DBAlias:
            showBox(fromEngine(outcome.message), QStringLiteral("DB Alias:"), MessageBoxIcon::Information);
            break;
        case ExtractionOutcome::Check::UnfitText:
            showBox(fromEngine(outcome.message), QStringLiteral("Error:"), MessageBoxIcon::Critical);
            break;
        case ExtractionOutcome::Check::WriteTest:
        case ExtractionOutcome::Check::None:
            showBox(promptText(outcome.message), QStringLiteral("Error writing file:"), MessageBoxIcon::Critical);
            break;
        }
        return;
    case ExtractionOutcome::Kind::Stopped:
        return; // the window is closing: the program ends
    case ExtractionOutcome::Kind::Failed:
    case ExtractionOutcome::Kind::Flagged: // the window's runs are not strict
        reportFailedExtraction(path, outcome);
        return;
    case ExtractionOutcome::Kind::Saved:
        break;
    }

    StatusBar1->setPanelText(2, StatusText::finished);
    StatusBar1->setPanelText(3, QStringLiteral("Saved to: ") + path);
    cmdExtract->setEnabled(false);
    MessageBoxRequest finished{QStringLiteral("Finished exporting relationships and keys.") + crlf +
                                   QStringLiteral("Would you like to import to Vaultline?"),
                               QStringLiteral("Finished:"), MessageBoxIcon::Question, MessageBoxButtons::YesNo,
                               MessageBoxAnswer::Yes};
    offerRunReport(finished, *order, outcome, record, notes);
    const MessageBoxAnswer answer = showBox(finished);
    if (closed_) {
        return; // while the columns were read
    }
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

void frmMain::stepReached(ExtractionStep step)
{
    switch (step) {
    case ExtractionStep::Checked:
        break;
    case ExtractionStep::Extracting:
        if (runRecord_) {
            runRecord_->extracting(this);
        }
        StatusBar1->setPanelText(2, StatusText::extracting);
        if (runPointer_) {
            runPointer_->set();
        }
        StatusBar1->setPanelText(3, QStringLiteral("Writing to: ") + pathFromEngine(sharedOutputFile()));
        break;
    case ExtractionStep::RelationRows:
        if (runRecord_) {
            runRecord_->relationRows();
        }
        break;
    case ExtractionStep::PrimaryKeys:
        StatusBar1->setPanelText(2, StatusText::primaryKeys);
        break;
    }
}

// Failed and flagged runs both end here. The button is disabled as after a saved run, so a new
// verification has to come first, and the panels are set before the box so that they already show
// the failure while it is open.
void frmMain::reportFailedExtraction(const QString& path, const ExtractionOutcome& outcome)
{
    // The engine has closed the file; what it holds is not to be imported.
    cmdExtract->setEnabled(false);
    StatusBar1->setPanelText(2, StatusText::failed);
    StatusBar1->setPanelText(3, QString::fromLatin1(RunTexts::notSaved) + path);
    showBox(promptText(extractionFailedText(outcome)), QStringLiteral("Error:"), MessageBoxIcon::Critical);
}

void frmMain::offerRunReport(MessageBoxRequest& finished, COrder& order, ExtractionOutcome& outcome, RunRecord& record,
                             const QStringList& notes)
{
    RunReport::removeEarlierReports();
    std::string changes;
    if (const auto& found = record.changes()) {
        changes = formatChanges(*found, detailRows, reportListsAll);
    }
    const ReportStatements* const statements = record.statements();
    // What the record said: a previous file it could not compare, a report
    // it could not make.
    QString said;
    for (const QString& note : notes) {
        said += note + u'\n';
    }
    const auto details = [&outcome, changes, said] {
        return fromEngine(formatFindings(outcome.findings, detailRows, reportListsAll) + changes) + said;
    };
    finished.details = details();
    finished.detailsWhenShown = [this, &order, &outcome, details](QWidget* box) {
        checkColumnsWhenAsked(order, outcome, box);
        return details();
    };
    if (statements) {
        // The run's moment, whenever the report is asked for; the page, once
        // written, for the box's next "Show Report".
        const ReportHeader header = reportHeader(order, outcome, true, std::chrono::system_clock::now());
        finished.report = [this, header, statements, &order, &outcome, &record,
                           page = QString()](QWidget* box) mutable {
            if (!checkColumnsWhenAsked(order, outcome, box)) {
                return;
            }
            showRunReport(box, page, [&](const PageLines& line) {
                writeReportPage(header, *statements, outcome.findings, record.reportChanges(), line, &outcome.columns);
            });
        };
    }
}

bool frmMain::checkColumnsWhenAsked(COrder& order, ExtractionOutcome& outcome, QWidget* box)
{
    if (checkingColumns_) {
        return false; // pressed again while they are read
    }
    checkingColumns_ = true;
    BusyPointer pointer;
    pointer.set();
    bool checked = true;
    try {
        checkColumnsAfterRun(order, outcome,
                             [this, box] { return pumpEvents() && (box == nullptr || box->isVisible()); });
    } catch (const RunStopped&) {
        checked = false;
    }
    pointer.restore();
    checkingColumns_ = false;
    if (!checked && closed_ && box != nullptr) {
        box->close(); // and the program ends
    }
    return checked;
}

void frmMain::showRunReport(QWidget* box, QString& page, const std::function<void(const PageLines&)>& write)
{
    const QString title = QStringLiteral("Report:");
    BusyPointer pointer;
    pointer.set();
    if (page.isEmpty() || !QFileInfo::exists(page)) {
        page.clear();
        try {
            page = RunReport::write(write);
        } catch (const std::exception& e) {
            pointer.restore();
            showBox(QStringLiteral("The report could not be written:") + crlf + crlf +
                        promptText(std::string(e.what())) + crlf + crlf +
                        QDir::toNativeSeparators(RunReport::temporaryFolder()),
                    title, MessageBoxIcon::Critical, box);
            return;
        }
    }
    // The window answers while xdg-open is waited for, and closing it ends
    // the wait; a press meanwhile opens nothing more.
    if (openingReport_) {
        return;
    }
    openingReport_ = true;
    const bool opened = RunReport::open(page, [this] { return !pumpEvents(); });
    openingReport_ = false;
    pointer.restore();
    if (closed_) {
        if (box != nullptr) {
            box->close(); // and the program ends
        }
        return;
    }
    if (!opened) {
        showBox(QStringLiteral("No browser could open the report.") + crlf + QStringLiteral("It is saved to ") +
                    QDir::toNativeSeparators(page),
                title, MessageBoxIcon::Information, box);
    }
}
