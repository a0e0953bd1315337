#include "CaptionMeasure.h"
#include "PanelStatusBar.h"
#include "WindowTest.h"
#include "WindowText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int none = -1;

struct ControlRow {
    const char* name;
    const char* kind;    // Qt class the control is, or derives from
    QStringList content; // caption, or the list entries of a drop-down
    QString toolTip;
    int left, top, width, height; // twips
    int tabIndex;                 // none: never takes the focus
};

const std::vector<ControlRow>& controlTable()
{
    static const std::vector<ControlRow> rows = {
        {"txtDSN",
         "QLineEdit",
         {},
         "Enter the ODBC Data Source Name (DSN) of the target Clarify database",
         1680,
         190,
         5895,
         295,
         0},
        {"txtUID",
         "QLineEdit",
         {},
         "Enter the User ID (UID) of the ODBC connection to the target Clarify database",
         1680,
         712,
         5895,
         285,
         1},
        {"txtPWD",
         "QLineEdit",
         {},
         "Enter the password (PWD parameter) of the ODBC connection to the target Clarify database",
         1680,
         1224,
         5895,
         285,
         2},
        {"cboDBType", "QComboBox", {"Oracle", "MS SQL"}, "", 1680, 1680, 1695, 315, 3},
        {"cboOwner",
         "QComboBox",
         {"sa", "dbo"},
         "Enter \"sa\" for Oracle, \"dbo\" for SQL Server and Sybase",
         1680,
         2220,
         1215,
         315,
         4},
        {"chkUserTables", "QCheckBox", {"Include user-defined \"x\" tables."}, "", 3240, 2280, 2655, 255, 5},
        {"txtQVRDirectory", "QLineEdit", {}, "", 1680, 2760, 2295, 285, 6},
        {"txtDBAlias",
         "QLineEdit",
         {},
         "Normally CLARIFY unless you have changed the installation's default DB Alias",
         5520,
         2760,
         2055,
         285,
         7},
        {"txtOutputFile",
         "QLineEdit",
         {},
         "Relvanta will write instructions for QJ into the Output File",
         1680,
         3240,
         5895,
         285,
         8},
        {"txtCommandLine",
         "QPlainTextEdit",
         {},
         "The command line will fire after prompting to automatically import schema information to QJ",
         1680,
         3720,
         5895,
         735,
         9},
        {"cmdVerify",
         "QPushButton",
         {"&Verify Connection"},
         "Verifies the ODBC connection settings to the Clarify database",
         1680,
         4800,
         1425,
         295,
         10},
        {"cmdExtract",
         "QPushButton",
         {"&Extract Schema"},
         "Starts the schema extraction to the selected file.",
         3160,
         4800,
         1425,
         295,
         11},
        {"cmdSaveSettings",
         "QPushButton",
         {"&Save Settings"},
         "Saves the settings of all fields on this form for the next use of the application.",
         4640,
         4800,
         1425,
         295,
         12},
        {"cmdDefaults", "QPushButton", {"Load &Defaults"}, "", 6120, 4800, 1425, 295, 13},
        {"StatusBar1", "QStatusBar", {}, "", 0, 6915, 7695, 375, none},
        {"Label2", "QLabel", {"Read Relations:"}, "", 120, 5400, 1215, 255, none},
        {"Label3", "QLabel", {"Write Relations:"}, "", 120, 6360, 1215, 255, none},
        {"Label4", "QLabel", {"Relation Offset:"}, "", 120, 5880, 1215, 255, none},
        {"ProgressBar1", "QProgressBar", {}, "", 1680, 5340, 5895, 375, none},
        {"ProgressBar3", "QProgressBar", {}, "", 1680, 6300, 5895, 375, none},
        {"ProgressBar2", "QProgressBar", {}, "", 1680, 5820, 5895, 375, none},
        {"Label7", "QLabel", {"Table Owner:"}, "", 120, 2250, 1095, 255, none},
        {"Label6", "QLabel", {"Password:"}, "", 120, 1239, 1215, 255, none},
        {"Label5", "QLabel", {"User ID:"}, "", 120, 727, 1095, 255, none},
        {"Label1", "QLabel", {"Data Source Name:"}, "", 120, 240, 1425, 195, none},
        {"Label8", "QLabel", {"DB Alias"}, "", 4800, 2760, 855, 255, none},
        {"Label9", "QLabel", {"Command Line:"}, "", 120, 3960, 1335, 255, none},
        {"Label10", "QLabel", {"Output File:"}, "", 120, 3255, 1455, 255, none},
        {"Label11", "QLabel", {"Kelvane Dir"}, "", 120, 2760, 1215, 255, none},
        {"Label12", "QLabel", {"Database Type:"}, "", 120, 1680, 1455, 255, none},
    };
    return rows;
}

int pixels(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

QStringList contentOf(const QWidget* widget)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i) {
            entries << combo->itemText(i);
        }
        return entries;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return {button->text()};
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return {label->text()};
    }
    return {};
}

// The control of the table that holds `widget` (a drop-down's edit part
// belongs to its drop-down).
QString controlName(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        for (const ControlRow& row : controlTable()) {
            if (widget->objectName() == QLatin1String(row.name)) {
                return widget->objectName();
            }
        }
    }
    return QStringLiteral("(none)");
}

bool hasOpaquePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

class ControlsTest : public WindowTest { };

TEST_F(ControlsTest, EveryControlIsWhereAndWhatTheTableSays)
{
    openWindow();
    for (const ControlRow& row : controlTable()) {
        SCOPED_TRACE(row.name);
        const QWidget* widget = control<QWidget>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(row.kind)) << widget->metaObject()->className();
        EXPECT_EQ(contentOf(widget), row.content);
        EXPECT_EQ(widget->toolTip(), row.toolTip);
        const QRect placed(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        EXPECT_EQ(placed, QRect(pixels(row.left), pixels(row.top), pixels(row.width), pixels(row.height)));
        EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, row.tabIndex != none);
        EXPECT_TRUE(widget->isEnabled() || QLatin1String(row.name) == QLatin1String("cmdExtract"));
    }
}

TEST_F(ControlsTest, WindowIsFixedCentredTitledAndCarriesItsIcon)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Relvanta"));
    EXPECT_EQ(window->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(window->minimumSize(), QSize(pixels(7695), pixels(7290)));
    EXPECT_EQ(window->maximumSize(), window->minimumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);

    const QPixmap icon = window->windowIcon().pixmap(32, 32);
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_TRUE(hasOpaquePixels(icon));

    showActive();
    EXPECT_EQ(window->size(), QSize(pixels(7695), pixels(7290)));
    const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << ", " << offCentre.y();
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("txtDSN"));
}

TEST_F(ControlsTest, OpensReadyWithExtractDisabledEvenWhenEveryFieldIsStored)
{
    Settings full{"CRM", "sa", "pw", "dbo", "CLARIFY", "out.txt", "cmd", "QVR", false, 1};
    ASSERT_TRUE(store.store().save(full).passwordStored);
    openWindow();

    EXPECT_FALSE(control<QPushButton>("cmdExtract")->isEnabled());
    const auto* statusBar = control<PanelStatusBar>("StatusBar1");
    ASSERT_EQ(statusBar->panelCount(), 3);
    EXPECT_EQ(statusBar->panelText(1), QStringLiteral("Ready..."));
    EXPECT_EQ(statusBar->panelText(2), QString());
    EXPECT_EQ(statusBar->panelText(3), QString());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ControlsTest, StatusPanelsHaveTheirWidthsAndPictures)
{
    openWindow();
    const struct {
        const char* panel;
        int widthTwips;
        bool picture;
    } panels[] = {{"Panel1", 2400, true}, {"Panel2", 1540, false}, {"Panel3", 3200, true}};
    int left = -1;
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.panel);
        const auto* frame = control<QWidget>(panel.panel);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width(), pixels(panel.widthTwips));
        EXPECT_GT(frame->x(), left) << "panels run from left to right";
        left = frame->x();
        const auto* picture = frame->findChild<QLabel*>(QString::fromLatin1(panel.panel) + QStringLiteral("Picture"));
        EXPECT_EQ(picture != nullptr, panel.picture);
        if (picture != nullptr) {
            const QPixmap pixmap = picture->pixmap();
            EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(16, 16));
            EXPECT_TRUE(hasOpaquePixels(pixmap));
        }
    }
}

TEST_F(ControlsTest, DropDownsAndBarsStartAsTheWindowOpens)
{
    openWindow();
    const auto* dbType = control<QComboBox>("cboDBType");
    EXPECT_FALSE(dbType->isEditable());
    EXPECT_EQ(dbType->currentIndex(), -1);
    EXPECT_EQ(dbType->currentText(), QString());
    EXPECT_TRUE(control<QComboBox>("cboOwner")->isEditable());

    const struct {
        const char* name;
        int maximum;
    } bars[] = {{"ProgressBar1", 100}, {"ProgressBar2", 100}, {"ProgressBar3", 1000}};
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.name);
        const auto* widget = control<QProgressBar>(bar.name);
        EXPECT_EQ(widget->orientation(), Qt::Horizontal);
        EXPECT_EQ(widget->minimum(), 0);
        EXPECT_EQ(widget->maximum(), bar.maximum);
        EXPECT_EQ(widget->value(), 0);
    }

    const auto* commandLine = control<QPlainTextEdit>("txtCommandLine");
    EXPECT_EQ(commandLine->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(commandLine->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(commandLine->lineWrapMode(), QPlainTextEdit::NoWrap);

    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// A text wider than its panel is cut with "…" and is the panel's tooltip;
// one that fits is shown whole, without a tooltip.
TEST_F(ControlsTest, StatusPanelsCutLongTextsAndShowThemWholeAsTooltip)
{
    openWindow();
    showActive();
    auto* statusBar = control<PanelStatusBar>("StatusBar1");
    const QString longText = QStringLiteral("Writing to: /srv/relvanta/exports/nightly/archive/clfy2qvr-") +
                             QString(40, QLatin1Char('x')) + QStringLiteral(".txt");
    const struct {
        const char* panel;
        int number;
        QString text;
        bool cut;
    } cases[] = {
        {"Panel1", 1, QStringLiteral("Connected to: '") + QString(60, QLatin1Char('D')) + QLatin1Char('\''), true},
        {"Panel2", 2, QStringLiteral("Extraction step with a much longer name than fits"), true},
        {"Panel3", 3, longText, true},
        {"Panel1", 1, QStringLiteral("Ready..."), false},
        {"Panel3", 3, QStringLiteral("Saved to: /tmp/a.txt"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto* frame = control<QWidget>(c.panel);
        const int widthBefore = frame->width();
        statusBar->setPanelText(c.number, c.text);
        const auto* label = frame->findChild<QLabel*>(QString::fromLatin1(c.panel) + QStringLiteral("Text"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(statusBar->panelText(c.number), c.text);
        EXPECT_EQ(label->text(), statusBar->shownText(c.number));
        EXPECT_EQ(frame->width(), widthBefore) << "the panel keeps its width";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        if (c.cut) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_TRUE(c.text.startsWith(label->text().chopped(1)));
            EXPECT_EQ(frame->toolTip(), c.text);
        } else {
            EXPECT_EQ(label->text(), c.text);
            EXPECT_EQ(frame->toolTip(), QString());
        }
    }
}

// Every label, button and check box shows its caption whole, and each
// drop-down its entries, with the font the window chose: the twips layout
// was drawn for an eight-point sans serif. Every character keeps its strokes.
TEST_F(ControlsTest, EveryCaptionFitsItsControl)
{
    openWindow();
    showActive();
    EXPECT_GE(window->font().pointSizeF(), 7.0) << "still readable";
    EXPECT_EQ(clippedControls(*window), QStringList());
    EXPECT_EQ(undrawnControls(*window), QStringList());
}

// The program's own texts fit their panels at the status bar's font: a
// typical connection in panel 1, every step in panel 2.
TEST_F(ControlsTest, TheProgramsOwnStatusTextsFitTheirPanels)
{
    openWindow();
    showActive();
    auto* statusBar = control<PanelStatusBar>("StatusBar1");
    for (const PanelText& own : ownStatusTexts()) {
        SCOPED_TRACE(own.text.toStdString());
        statusBar->setPanelText(own.panel, own.text);
        EXPECT_EQ(statusBar->shownText(own.panel), own.text);
        EXPECT_GE(statusBar->font().pointSizeF(), 6.0) << "still readable";
    }
}

// Enter (or the keypad's Enter) presses the focused button, and only it;
// Enter in a field presses none.
TEST_F(ControlsTest, EnterPressesTheFocusedButton)
{
    openWindow();
    showActive();
    control<QPushButton>("cmdExtract")->setEnabled(true); // without an engine, it does nothing
    const char* const buttons[] = {"cmdVerify", "cmdExtract", "cmdSaveSettings", "cmdDefaults"};
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (const char* name : buttons) {
        clicks.push_back(std::make_unique<QSignalSpy>(control<QPushButton>(name), &QPushButton::clicked));
    }
    const auto counts = [&] {
        std::vector<qsizetype> n;
        for (const auto& spy : clicks) {
            n.push_back(spy->count());
        }
        return n;
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            SCOPED_TRACE(std::string(buttons[i]) + (key == Qt::Key_Return ? " Return" : " Enter"));
            // Verify without a database type and Load Defaults ask.
            if (i == 0) {
                boxes.answer(MessageBoxAnswer::Ok);
            } else if (i == 3) {
                boxes.answer(MessageBoxAnswer::No);
            }
            const std::vector<qsizetype> before = counts();
            auto* button = control<QPushButton>(buttons[i]);
            button->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), button);
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            std::vector<qsizetype> expected = before;
            ++expected[i];
            EXPECT_EQ(counts(), expected);
        }
    }
    const std::vector<qsizetype> before = counts();
    for (const char* field : {"txtDSN", "txtOutputFile", "chkUserTables"}) {
        SCOPED_TRACE(field);
        control<QWidget>(field)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(counts(), before) << "Enter outside a button pressed one";
    EXPECT_EQ(boxes.shown().size(), 4u);

    auto* disabled = control<QPushButton>("cmdSaveSettings");
    disabled->setFocus();
    disabled->setEnabled(false);
    QTest::keyClick(disabled, Qt::Key_Return);
    EXPECT_EQ(counts(), before);
}

// Tab from txtDSN around the whole window and back to txtDSN.
class TabOrderTest : public WindowTest, public ::testing::WithParamInterface<bool> { };

TEST_P(TabOrderTest, TabVisitsTheControlsInTheirOrder)
{
    const bool extractEnabled = GetParam();
    openWindow();
    control<QPushButton>("cmdExtract")->setEnabled(extractEnabled);
    showActive();

    QStringList expected;
    std::vector<const ControlRow*> rows;
    for (const ControlRow& row : controlTable()) {
        if (row.tabIndex != none) {
            rows.push_back(&row);
        }
    }
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    for (const ControlRow* row : rows) {
        if (extractEnabled || QLatin1String(row->name) != QLatin1String("cmdExtract")) {
            expected << QString::fromLatin1(row->name);
        }
    }
    expected << QStringLiteral("txtDSN");

    QStringList visited{controlName(QApplication::focusWidget())};
    while (visited.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << controlName(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);
}

INSTANTIATE_TEST_SUITE_P(ExtractEnabledOrNot, TabOrderTest, ::testing::Bool());

// Keys go in as the platform delivers them, through the shortcut map; a
// button pressed by its access key reports the click a moment later.
TEST_F(ControlsTest, AltKeysPressTheirButtonsButAltENothingWhileDisabled)
{
    openWindow();
    showActive();
    auto* extract = control<QPushButton>("cmdExtract");
    QSignalSpy extractClicks(extract, &QPushButton::clicked);
    QSignalSpy verifyClicks(control<QPushButton>("cmdVerify"), &QPushButton::clicked);

    QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(controlName(QApplication::focusWidget()), QStringLiteral("txtDSN"));
    EXPECT_EQ(control<QLineEdit>("txtDSN")->text(), QString()) << "Alt+E typed into the field";
    // Alt+V afterwards: once its click has come, one for Alt+E would have too.
    // With no database type selected the verification only says so.
    boxes.answer(MessageBoxAnswer::Ok);
    QTest::keyClick(window->windowHandle(), Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return verifyClicks.count() == 1; }));
    EXPECT_EQ(extractClicks.count(), 0);

    extract->setEnabled(true);
    QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return extractClicks.count() == 1; }));
}

TEST_F(ControlsTest, PasswordShowsOneStarPerCharacterWithoutInputMethod)
{
    openWindow();
    showActive();
    auto* password = control<QLineEdit>("txtPWD");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("s3cr t!"));
    EXPECT_EQ(password->text(), QStringLiteral("s3cr t!"));
    EXPECT_EQ(password->displayText(), QStringLiteral("*******"));
    EXPECT_FALSE(password->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(password->inputMethodHints() & Qt::ImhHiddenText);
}

TEST_F(ControlsTest, TableOwnerTakesTypedTextAndDatabaseTypeNone)
{
    openWindow();
    showActive();
    auto* owner = control<QComboBox>("cboOwner");
    owner->setFocus();
    QTest::keyClicks(owner, QStringLiteral("d"));
    EXPECT_EQ(owner->currentText(), QStringLiteral("d")) << "no completion of what is typed";
    QTest::keyClicks(owner, QStringLiteral("ba_x"));
    QTest::keyClick(owner, Qt::Key_Return);
    EXPECT_EQ(owner->currentText(), QStringLiteral("dba_x"));
    EXPECT_EQ(owner->count(), 2) << "typed text is not added to the entries";

    auto* dbType = control<QComboBox>("cboDBType");
    dbType->setFocus();
    QTest::keyClicks(dbType, QStringLiteral("xyz"));
    EXPECT_EQ(dbType->currentIndex(), -1);
    EXPECT_EQ(dbType->currentText(), QString());
}

} // namespace
