#include "frmMain.h"

#include "CaptionFit.h"
#include "CoreDumps.h"
#include "DatabaseTypes.h"
#include "ModalScope.h"
#include "PanelStatusBar.h"
#include "Twips.h"
#include "WindowFont.h"
#include "WindowText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Resources of a static library are registered by name from outside any
// namespace.
static void initResources()
{
    Q_INIT_RESOURCE(relvanta);
}

namespace {

// An icon from its PNG sizes: shown on every platform without an image
// plugin.
QIcon resourceIcon(const char* name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        icon.addFile(QStringLiteral(":/relvanta/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
    }
    return icon;
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry, const QString& toolTip = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    if (!toolTip.isEmpty()) {
        widget->setToolTip(toolTip);
    }
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* text = place(new QLabel(caption, parent), name, geometry);
    text->setTextFormat(Qt::PlainText);
    return text;
}

QProgressBar* progress(QWidget* parent, const char* name, int maximum, QRect geometry)
{
    auto* bar = place(new QProgressBar(parent), name, geometry);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                    const QString& toolTip = {})
{
    auto* pushButton = place(new QPushButton(caption, parent), name, geometry, toolTip);
    pushButton->setAutoDefault(false);
    return pushButton;
}

// Faces narrower than the dialog font, for a status bar whose texts would
// not fit it.
const QStringList narrowFamilies{QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                                 QStringLiteral("DejaVu Sans Condensed")};

} // namespace

frmMain::frmMain(SettingsStore store, MessageBoxSeam showBox, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      store_(std::move(store)),
      showBox_(std::move(showBox))
{
    // The password field and the keyring's password live in this process
    // from the load on.
    CoreDumps::prevent();
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(programTitle);
    setWindowIcon(resourceIcon("relvanta", {16, 32, 48, 256}));
    setFixedSize(twipsToPixels(7695), twipsToPixels(7290));
    createControls();
    chooseWindowFont();
    chooseStatusFont();
    startUp();
    txtDSN->setFocus();
}

frmMain::~frmMain() = default;

void frmMain::createControls()
{
    txtDSN = place(new QLineEdit(this), "txtDSN", twipsRect(1680, 190, 5895, 295),
                   QStringLiteral("Enter the ODBC Data Source Name (DSN) of the target Clarify database"));
    txtUID = place(new QLineEdit(this), "txtUID", twipsRect(1680, 712, 5895, 285),
                   QStringLiteral("Enter the User ID (UID) of the ODBC connection to the target Clarify database"));
    txtPWD = place(
        new QLineEdit(this), "txtPWD", twipsRect(1680, 1224, 5895, 285),
        QStringLiteral("Enter the password (PWD parameter) of the ODBC connection to the target Clarify database"));
    txtPWD->setEchoMode(QLineEdit::Password);
    txtPWD->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    txtPWD->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtPWD->setInputMethodHints(txtPWD->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(txtPWD, &QLineEdit::textChanged, this, [this] {
        if (!fillingPassword_) {
            password_.changed();
        }
    });

    cboDBType = place(new QComboBox(this), "cboDBType", twipsRect(1680, 1680, 1695, 315));
    for (const std::string_view type : databaseTypes)
        cboDBType->addItem(fromEngine(std::string(type)));
    cboDBType->setCurrentIndex(-1);

    cboOwner = place(new QComboBox(this), "cboOwner", twipsRect(1680, 2220, 1215, 315),
                     QStringLiteral("Enter \"sa\" for Oracle, \"dbo\" for SQL Server and Sybase"));
    cboOwner->setEditable(true);
    cboOwner->setInsertPolicy(QComboBox::NoInsert);
    cboOwner->setCompleter(nullptr); // what is typed stays as typed
    cboOwner->addItems({QStringLiteral("sa"), QStringLiteral("dbo")});
    cboOwner->setCurrentIndex(-1);

    chkUserTables = place(new QCheckBox(QStringLiteral("Include user-defined \"x\" tables."), this), "chkUserTables",
                          twipsRect(3240, 2280, 2655, 255));
    txtQVRDirectory = place(new QLineEdit(this), "txtQVRDirectory", twipsRect(1680, 2760, 2295, 285));
    txtDBAlias = place(new QLineEdit(this), "txtDBAlias", twipsRect(5520, 2760, 2055, 285),
                       QStringLiteral("Normally CLARIFY unless you have changed the installation's default DB Alias"));
    txtOutputFile = place(new QLineEdit(this), "txtOutputFile", twipsRect(1680, 3240, 5895, 285),
                          QStringLiteral("Relvanta will write instructions for QJ into the Output File"));

    txtCommandLine = place(
        new QPlainTextEdit(this), "txtCommandLine", twipsRect(1680, 3720, 5895, 735),
        QStringLiteral("The command line will fire after prompting to automatically import schema information to QJ"));
    txtCommandLine->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCommandLine->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCommandLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCommandLine->setTabChangesFocus(true);

    cmdVerify = button(this, "cmdVerify", QStringLiteral("&Verify Connection"), twipsRect(1680, 4800, 1425, 295),
                       QStringLiteral("Verifies the ODBC connection settings to the Clarify database"));
    cmdExtract = button(this, "cmdExtract", QStringLiteral("&Extract Schema"), twipsRect(3160, 4800, 1425, 295),
                        QStringLiteral("Starts the schema extraction to the selected file."));
    cmdSaveSettings =
        button(this, "cmdSaveSettings", QStringLiteral("&Save Settings"), twipsRect(4640, 4800, 1425, 295),
               QStringLiteral("Saves the settings of all fields on this form for the next use of the application."));
    cmdDefaults = button(this, "cmdDefaults", QStringLiteral("Load &Defaults"), twipsRect(6120, 4800, 1425, 295));

    StatusBar1 = place(new PanelStatusBar({{twipsToPixels(2400), resourceIcon("database", {16, 32})},
                                           {twipsToPixels(1540), QIcon()},
                                           {twipsToPixels(3200), resourceIcon("table", {16, 32})}},
                                          this),
                       "StatusBar1", twipsRect(0, 6915, 7695, 375));

    label(this, "Label2", QStringLiteral("Read Relations:"), twipsRect(120, 5400, 1215, 255));
    label(this, "Label3", QStringLiteral("Write Relations:"), twipsRect(120, 6360, 1215, 255));
    label(this, "Label4", QStringLiteral("Relation Offset:"), twipsRect(120, 5880, 1215, 255));
    ProgressBar1 = progress(this, "ProgressBar1", 100, twipsRect(1680, 5340, 5895, 375));
    ProgressBar3 = progress(this, "ProgressBar3", 1000, twipsRect(1680, 6300, 5895, 375));
    ProgressBar2 = progress(this, "ProgressBar2", 100, twipsRect(1680, 5820, 5895, 375));
    label(this, "Label7", QStringLiteral("Table Owner:"), twipsRect(120, 2250, 1095, 255));
    label(this, "Label6", QStringLiteral("Password:"), twipsRect(120, 1239, 1215, 255));
    label(this, "Label5", QStringLiteral("User ID:"), twipsRect(120, 727, 1095, 255));
    label(this, "Label1", QStringLiteral("Data Source Name:"), twipsRect(120, 240, 1425, 195));
    label(this, "Label8", QStringLiteral("DB Alias"), twipsRect(4800, 2760, 855, 255));
    label(this, "Label9", QStringLiteral("Command Line:"), twipsRect(120, 3960, 1335, 255));
    label(this, "Label10", QStringLiteral("Output File:"), twipsRect(120, 3255, 1455, 255));
    label(this, "Label11", QStringLiteral("Kelvane Dir"), twipsRect(120, 2760, 1215, 255));
    label(this, "Label12", QStringLiteral("Database Type:"), twipsRect(120, 1680, 1455, 255));

    QWidget* const tabOrder[] = {txtDSN,        txtUID,          txtPWD,          cboDBType,     cboOwner,
                                 chkUserTables, txtQVRDirectory, txtDBAlias,      txtOutputFile, txtCommandLine,
                                 cmdVerify,     cmdExtract,      cmdSaveSettings, cmdDefaults};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    for (QWidget* control : tabOrder) {
        control->installEventFilter(this);
    }

    bars_ = {std::make_unique<FormProgressBar>(*ProgressBar1), std::make_unique<FormProgressBar>(*ProgressBar2),
             std::make_unique<FormProgressBar>(*ProgressBar3)};

    connect(cmdVerify, &QPushButton::clicked, this, &frmMain::verify);
    connect(cmdExtract, &QPushButton::clicked, this, &frmMain::extractSchema);
    connect(cmdSaveSettings, &QPushButton::clicked, this, &frmMain::saveSettings);
    connect(cmdDefaults, &QPushButton::clicked, this, &frmMain::loadDefaults);
}

void frmMain::chooseWindowFont()
{
    // Eight points first; a wider face than the layout's own may need a
    // half point or a point less.
    std::optional<QFont> first;
    for (const qreal size : {8.0, 7.5, 7.0}) {
        for (const QString& family : layoutFamilies()) {
            if (!QFontDatabase::hasFamily(family)) {
                continue;
            }
            const QFont font = windowFont(family, size);
            if (!isOutlineFont(font)) {
                continue;
            }
            setFont(font);
            if (!first) {
                first = font;
            }
            if (clippedCaptions(*this).isEmpty()) {
                return;
            }
        }
    }
    // None fits: the first the system has, at eight points; none of them:
    // an outline face all the same.
    if (first) {
        setFont(*first);
    } else if (const QString family = anyOutlineFamily(); !family.isEmpty()) {
        setFont(windowFont(family, 8.0));
    }
}

void frmMain::chooseStatusFont()
{
    const auto allFit = [this] {
        for (const PanelText& own : ownStatusTexts()) {
            if (!StatusBar1->fits(own.panel, own.text)) {
                return false;
            }
        }
        return true;
    };
    const QFont base = font();
    std::vector<QFont> candidates{base};
    for (const QString& family : narrowFamilies) {
        QFont narrow = base;
        narrow.setFamilies({family});
        if (QFontDatabase::hasFamily(family) && isOutlineFont(narrow)) {
            candidates.push_back(narrow);
        }
    }
    for (qreal size = base.pointSizeF() - 0.5; size >= 6.0; size -= 0.5) {
        QFont smaller = base;
        smaller.setPointSizeF(size);
        candidates.push_back(smaller);
    }
    for (const QFont& candidate : candidates) {
        StatusBar1->setFont(candidate);
        if (allFit()) {
            return;
        }
    }
    StatusBar1->setFont(base);
}

void frmMain::startUp()
{
    StatusBar1->setPanelText(1, StatusText::ready);
    cmdExtract->setEnabled(false);
    LoadSettings();
}

void frmMain::LoadSettings()
{
    const LoadedSettings loaded = store_.loadEntries();
    showSettings(loaded.settings);
    password_.loaded(loaded.plainPassword);
    store_.keyring().read(this, [this](const KeyringPassword::Outcome& outcome) { takePassword(outcome); });
}

void frmMain::takePassword(const KeyringPassword::Outcome& outcome)
{
    PasswordState::Answer answer = password_.answered(outcome);
    if (answer.fill) {
        fillingPassword_ = true;
        txtPWD->setText(*answer.fill);
        fillingPassword_ = false;
    }
    if (answer.notice && !closed_) {
        passwordNotice_ = std::move(answer.notice);
        sayPasswordNotLoadedWhenIdle();
    }
    emit passwordLoaded();
}

void frmMain::sayPasswordNotLoadedWhenIdle()
{
    if (!passwordNotice_ || closed_) {
        return;
    }
    if (!idle()) {
        QTimer::singleShot(100, this, &frmMain::sayPasswordNotLoadedWhenIdle);
        return;
    }
    const PasswordState::Notice notice = *std::exchange(passwordNotice_, std::nullopt);
    showBox(notice.prompt, notice.title, MessageBoxIcon::Information);
}

void frmMain::showSettings(const Settings& settings)
{
    txtDSN->setText(settings.DSN);
    txtUID->setText(settings.UID);
    fillingPassword_ = true;
    txtPWD->setText(settings.PWD);
    fillingPassword_ = false;
    cboOwner->setEditText(settings.tableOwner);
    txtDBAlias->setText(settings.DBAlias);
    txtOutputFile->setText(settings.outputFile);
    setCommandLineText(settings.commandLine);
    txtQVRDirectory->setText(settings.QVRDirectory);
    chkUserTables->setChecked(settings.userTables);
    cboDBType->setCurrentIndex(settings.dbType);
}

Settings frmMain::fieldSettings() const
{
    Settings settings;
    settings.DSN = txtDSN->text();
    settings.UID = txtUID->text();
    settings.PWD = txtPWD->text();
    settings.tableOwner = cboOwner->currentText();
    settings.DBAlias = txtDBAlias->text();
    settings.outputFile = txtOutputFile->text();
    settings.commandLine = commandLineText();
    settings.QVRDirectory = txtQVRDirectory->text();
    settings.userTables = chkUserTables->isChecked();
    settings.dbType = cboDBType->currentIndex();
    return settings;
}

MessageBoxAnswer frmMain::showBox(const MessageBoxRequest& request, QWidget* over)
{
    const ModalScope box(modal_);
    return showBox_(over ? over : this, request);
}

MessageBoxAnswer frmMain::showBox(const QString& prompt, const QString& title, MessageBoxIcon icon, QWidget* over)
{
    return showBox({prompt, title, icon, MessageBoxButtons::Ok, MessageBoxAnswer::Ok}, over);
}

QString frmMain::commandLineText() const
{
    QString text = txtCommandLine->toPlainText();
    if (text == commandLineShown_) {
        return commandLineSet_;
    }
    return text.replace(QLatin1Char('\n'), crlf);
}

void frmMain::setCommandLineText(const QString& text)
{
    txtCommandLine->setPlainText(text);
    commandLineSet_ = text;
    commandLineShown_ = txtCommandLine->toPlainText();
}

ProgressBar& frmMain::progressBar(std::string_view name)
{
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        if (name == "ProgressBar" + std::to_string(i + 1)) {
            return *bars_[i];
        }
    }
    throw std::invalid_argument("no progress bar named " + std::string(name));
}

bool frmMain::pumpEvents()
{
    if (!closed_ && (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= pumpInterval)) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return !closed_;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Enter on a focused button presses it, as on Windows; the window
        // has no default button for Enter anywhere else.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (auto* pushButton = qobject_cast<QPushButton*>(watched); pushButton != nullptr) {
                if (pushButton->isEnabled() && !key->isAutoRepeat()) {
                    pushButton->click();
                }
                return true;
            }
        }
        // An Alt+letter that no enabled button took (Alt+E while "Extract
        // Schema" is disabled) does nothing: it is not typed into the field.
        if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::AltModifier &&
            !key->text().isEmpty()) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMargins frmMain::frameMargins() const
{
    // The platform's own reading: QWidget's frame geometry is brought up to
    // date only when the window moves or is resized.
    const QWindow* shown = windowHandle();
    return shown != nullptr ? shown->frameMargins() : QMargins();
}

void frmMain::centre()
{
    if (const QScreen* shownOn = screen()) {
        const QMargins frame = frameMargins();
        QRect framed = geometry().marginsAdded(frame);
        framed.moveCenter(shownOn->availableGeometry().center());
        setGeometry(framed.marginsRemoved(frame));
    }
    placedAt_ = geometry().topLeft();
}

void frmMain::showEvent(QShowEvent* event)
{
    // Centred when first shown, with the frame if it is known by then.
    if (!centred_) {
        centred_ = true;
        centre();
        framed_ = !frameMargins().isNull();
    }
    QWidget::showEvent(event);
}

bool frmMain::event(QEvent* event)
{
    // An X window manager frames the window when it maps it, and sends no
    // move when it keeps the position asked for: the frame is known by the
    // first paint. Centred again then, frame and all, unless the window has
    // been moved meanwhile (the user's drag, the manager's own placement),
    // and never after.
    const bool handled = QWidget::event(event);
    if (centred_ && !framed_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            if (geometry().topLeft() != placedAt_) {
                framed_ = true;
            } else if (!frameMargins().isNull()) {
                framed_ = true;
                centre();
            }
            break;
        default:
            break;
        }
    }
    return handled;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Ends the program at once: nothing is asked or saved, and a run in
    // progress learns from pumpEvents that it must stop.
    closed_ = true;
    event->accept();
}

void frmMain::saveSettings()
{
    if (saving_) {
        return;
    }
    saving_ = true;
    const ModalScope wait(modal_);
    // The saved password's read still under way decides what is saved: the
    // keyring's answer is awaited (the user may be answering its prompt).
    if (password_.pending()) {
        QEventLoop loop;
        connect(this, &frmMain::passwordLoaded, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const PasswordSave password = password_.save(txtPWD->text());
    const SaveOutcome outcome = store_.save(fieldSettings(), password);
    saving_ = false;
    if (const std::optional<PasswordState::Notice> notice = PasswordState::saved(password, outcome)) {
        showBox(notice->prompt, notice->title, notice->error ? MessageBoxIcon::Critical : MessageBoxIcon::Information);
    }
}

void frmMain::loadDefaults()
{
    const MessageBoxAnswer answer =
        showBox({QStringLiteral("Overwrite values with default?"), QStringLiteral("Defaults:"),
                 MessageBoxIcon::Question, MessageBoxButtons::YesNo, MessageBoxAnswer::Yes});
    if (answer != MessageBoxAnswer::Yes) {
        return;
    }
    const FactoryValues factory = factoryValues();
    txtQVRDirectory->setText(factory.QVRDirectory);
    txtDBAlias->setText(factory.DBAlias);
    setCommandLineText(factory.commandLine);
    txtOutputFile->setText(factory.outputFile);
    txtDSN->setText(factory.DSN);
    txtUID->setText(factory.UID);
}
