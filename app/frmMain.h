#pragma once

#include "FormProgressBar.h"
#include "MessageBoxSeam.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "PasswordState.h"
#include "ReportPage.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class COrder;
struct ExtractionOutcome;
class RunRecord;
class PanelStatusBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The program's one window: the connection, database, file and command-line
// fields, the four buttons, the three progress bars an extraction moves and
// the three-panel status bar. Controls carry their names as object names.
//
// The saved password is read from the keyring while the window is open and
// working; PasswordState decides what the field shows, what a save does
// with the keyring and what is said, and the window shows it: a read that
// fails is said once nothing else holds the window.
class frmMain : public QWidget, public ParentForm {
    Q_OBJECT
public:
    // Loads the fields from `store` (the password from its keyring, without
    // waiting); every message box goes through `showBox`.
    explicit frmMain(SettingsStore store = SettingsStore(), MessageBoxSeam showBox = showMessageBox,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // ParentForm: "ProgressBar1" to "ProgressBar3"; throws
    // std::invalid_argument for any other name.
    ProgressBar& progressBar(std::string_view name) override;
    // Lets pending events run when some milliseconds have passed since it
    // last did; false once the window has been closed.
    bool pumpEvents() override;
    // Shows the run's step in the status bar.
    void stepReached(ExtractionStep step) override;

    // Milliseconds between two event passes of pumpEvents.
    static constexpr qint64 pumpInterval = 15;

    // The import command line: the template divided into arguments and its
    // four placeholders replaced in them (QJ's install directory read
    // afresh, the output file and QVR directory as the fields now hold
    // them), shown as the system divides it; the empty text, after an error
    // box, when QJ's directory is not known.
    QString ReplaceVariables(QString strCommand);

    // The engine of the latest verification that got past its checks;
    // empty before the first.
    const std::shared_ptr<COrder>& engine() const noexcept { return objOrder; }

    // True until the keyring has answered the read of the saved password
    // (or has been given up on).
    bool passwordLoading() const noexcept { return password_.pending(); }

signals:
    // The keyring's answer to the read of the saved password has been
    // taken into the window.
    void passwordLoaded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    // "&Verify Connection": a new engine for the fields.
    void verify();
    // "&Extract Schema": the extraction run and its closing question.
    void extractSchema();
    // "&Save Settings" and "Load &Defaults".
    void saveSettings();
    void loadDefaults();

private:
    void createControls();
    // The window's font: the first of the platform's layout families the
    // system has as an outline font at which every caption fits its control.
    void chooseWindowFont();
    // The status bar's font: one at which the program's own texts fit
    // their panels.
    void chooseStatusFont();
    // Centred on its screen with its frame, as far as the frame is known.
    void centre();
    // The window manager's frame around the window; none until it is known.
    QMargins frameMargins() const;
    // What the window shows when it opens.
    void startUp();
    void LoadSettings();
    // The keyring's answer to the read of the saved password.
    void takePassword(const KeyringPassword::Outcome& outcome);
    // Shows the load's failure once nothing else holds the window (a box,
    // a run).
    void sayPasswordNotLoadedWhenIdle();
    bool idle() const noexcept { return modal_ == 0 && runPointer_ == nullptr; }
    // The ten entries as the fields hold them, and back.
    Settings fieldSettings() const;
    void showSettings(const Settings& settings);
    // Over the window, or over `over` (another box) when given.
    MessageBoxAnswer showBox(const MessageBoxRequest& request, QWidget* over = nullptr);
    MessageBoxAnswer showBox(const QString& prompt, const QString& title, MessageBoxIcon icon, QWidget* over = nullptr);
    // The command-line field's text: line breaks as CR LF, the form of a
    // Windows text box; a text set from outside comes back exactly as set
    // until the user edits it, so a stored command line round-trips.
    QString commandLineText() const;
    void setCommandLineText(const QString& text);
    // The import command's arguments for the template with the fields as
    // they are now; nothing when QJ's directory is not known.
    std::optional<std::vector<std::string>> importArguments(const QString& strCommand) const;
    // Says, in an "Error:" box naming the template, that a quote of it is
    // left open; false when none is.
    bool refusedForOpenQuote(const QString& strCommand);
    // Expands the command line and starts it without waiting.
    void LaunchImport();
    // The end of a run that failed after its write test: the file is as it
    // was, and nothing is offered for import.
    void reportFailedExtraction(const QString& path, const ExtractionOutcome& outcome);
    // The Finished box's details and report of a saved run: the findings,
    // the changes against the file it replaced, and "Show Report", which
    // writes the report when pressed; the first press of either reads the
    // listed tables' columns and checks the run's joins against them.
    // Removes what an earlier version left in the user's data folder.
    void offerRunReport(MessageBoxRequest& finished, COrder& order, ExtractionOutcome& outcome, RunRecord& record,
                        const QStringList& notes);
    // Reads the columns into the outcome, with the findings of the run's
    // joins and keys against them, unless they are read: with the busy
    // pointer, over `box`, stopped by the window's close (which closes the
    // box) or the box's; false when stopped, or already reading.
    bool checkColumnsWhenAsked(COrder& order, ExtractionOutcome& outcome, QWidget* box);
    // "Show Report": writes the page `write` hands over into the user's
    // temporary folder, unless `page` names the one written before and it
    // is still there, and opens it; says over `box` why it could not be
    // written, or where it is when no browser could open it.
    void showRunReport(QWidget* box, QString& page, const std::function<void(const PageLines&)>& write);

    SettingsStore store_;
    MessageBoxSeam showBox_;

    QLineEdit* txtDSN = nullptr;
    QLineEdit* txtUID = nullptr;
    QLineEdit* txtPWD = nullptr;
    QComboBox* cboDBType = nullptr;
    QComboBox* cboOwner = nullptr;
    QCheckBox* chkUserTables = nullptr;
    QLineEdit* txtQVRDirectory = nullptr;
    QLineEdit* txtDBAlias = nullptr;
    QLineEdit* txtOutputFile = nullptr;
    QPlainTextEdit* txtCommandLine = nullptr;
    QPushButton* cmdVerify = nullptr;
    QPushButton* cmdExtract = nullptr;
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdDefaults = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QProgressBar* ProgressBar3 = nullptr;

    class BusyPointer;
    BusyPointer* runPointer_ = nullptr; // the pointer of the run in progress
    RunRecord* runRecord_ = nullptr;    // what the run in progress writes
    bool checkingColumns_ = false;      // for the "Finished:" box
    bool openingReport_ = false;        // its "Show Report" waits for the browser

    std::array<std::unique_ptr<FormProgressBar>, 3> bars_;
    QElapsedTimer sinceEvents_;
    bool closed_ = false;
    bool centred_ = false; // when first shown
    bool framed_ = false;  // again, once its frame is known; or moved by others first
    QPoint placedAt_;      // where centre() put the window, without its frame

    PasswordState password_;
    bool fillingPassword_ = false;                        // the window itself sets the field
    std::optional<PasswordState::Notice> passwordNotice_; // the load's failure, still to be said
    int modal_ = 0;                                       // message boxes and waits under way
    bool saving_ = false;
    QString commandLineSet_;   // as last set from outside
    QString commandLineShown_; // what the field showed for it

    // The import file's slot, shared by every engine the window creates;
    // declared before objOrder so that it outlives the engines.
    OutputSlot outputSlot_;
    // Shared with a run in progress, which keeps its engine when a
    // verification replaces this one.
    std::shared_ptr<COrder> objOrder;
    QString strDSN;
};
