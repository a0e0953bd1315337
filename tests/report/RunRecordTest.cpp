// What a run's record hears from the output slot: the statements for the
// report, the changes against the file the run replaces, and what it says
// when it cannot make them.
#include "FolderContents.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "RunRecord.h"
#include "RunStopped.h"
#include "StatementLines.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace {

void writeStatement(OutputSlot& slot, const std::string& name)
{
    for (const std::string& line : {"CREATE REL " + name, std::string("CHI A.o.table_a"),
                                    std::string("PAR A.o.table_b"), "(objid = " + name + ");", std::string()})
        slot.writeLine(line);
}

// A run that holds `output` and writes it through `write`, heard by `record`.
void run(RunRecord& record, OutputSlot& slot, const std::string& output, const std::function<void()>& write)
{
    OutputSlot::Reservation reservation(slot, output);
    record.extracting();
    slot.open(output);
    write();
    slot.close();
}

struct Said {
    std::vector<std::string> texts;
    RunRecord::Say say()
    {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

TEST(RunRecord, HearsTheRunThatHoldsTheSlotAndNotOneRefusedBesideIt)
{
    QTemporaryDir folder;
    const std::string output = folder.filePath("out.txt").toStdString();
    std::ofstream(output, std::ios::binary) << "CREATE REL gone\r\nCHI A.o.table_a\r\nPAR A.o.table_b\r\n"
                                               "(objid = gone);\r\n\r\n";
    OutputSlot slot;
    Said said;
    RunRecord record(slot, output, true, said.say());
    run(record, slot, output, [&] {
        writeStatement(slot, "kept");
        {
            // A second run in the same window, refused at its write test
            // before it reaches the slot.
            RunRecord refused(slot, output, true, said.say());
        }
        writeStatement(slot, "later");
    });

    ASSERT_NE(record.statements(), nullptr);
    ASSERT_EQ(record.statements()->relations().size(), 2u);
    EXPECT_EQ(record.statements()->text(record.statements()->relations()[1].name), "later");
    const auto& changes = record.changes();
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->relationshipsAdded, (std::vector<std::string>{"kept", "later"}));
    EXPECT_EQ(changes->relationshipsRemoved, std::vector<std::string>{"gone"});
    EXPECT_EQ(said.texts, std::vector<std::string>{});
}

TEST(RunRecord, APreviousFileThatIsNoImportFileIsSaidAndNamedInTheReport)
{
    QTemporaryDir folder;
    const std::string output = folder.filePath("out.txt").toStdString();
    std::ofstream(output, std::ios::binary) << "Dear administrator,\r\n";
    OutputSlot slot;
    Said said;
    RunRecord record(slot, output, true, said.say());
    run(record, slot, output, [&] { writeStatement(slot, "kept"); });

    const std::string note = "The previous file is not an import file, so no changes are shown: " + output;
    EXPECT_EQ(said.texts, std::vector<std::string>{note});
    const ReportChanges changes = record.reportChanges();
    EXPECT_FALSE(changes.changes);
    EXPECT_EQ(changes.note, note);
    ASSERT_NE(record.statements(), nullptr);
    EXPECT_EQ(record.statements()->relations().size(), 1u);
}

} // namespace

namespace {

std::string statementText(const std::string& name, const std::string& join = "objid")
{
    return "CREATE REL " + name + "\r\nCHI A.o.table_a\r\nPAR A.o.table_b\r\n(objid = " + join + ");\r\n\r\n";
}

// A previous file of `count` statements, rel0 onwards.
std::string manyStatements(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += statementText("rel" + std::to_string(i));
    return text;
}

std::string keyText(const std::string& table)
{
    return "CREATE PK " + table + "\r\n  COLS (objid);\r\n\r\n";
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes `text` (whole statements) through the slot, line by line.
void writeLines(OutputSlot& slot, std::string_view text)
{
    for (auto end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n")) {
        slot.writeLine(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
}

// This process's threads and what its descriptors name.
std::size_t threads()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

bool heldOpen(const std::string& path)
{
    const auto file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == file)
            return true;
    }
    return false;
}

// A host whose pumpEvents answers stop, counting its calls.
class StoppingHost : public ParentForm {
public:
    ProgressBar& progressBar(std::string_view) override { throw std::logic_error("no progress bars here"); }
    bool pumpEvents() override
    {
        ++asked;
        return false;
    }
    void stepReached(ExtractionStep) override { }
    int asked = 0;
};

// A run that replaces a file holding `previous` with `next`, in a folder of
// its own: what its record found and said, and what the file holds after it.
struct Replacement {
    std::optional<StatementChanges> changes;
    std::vector<std::string> said;
    std::string output; // the file's name
    std::string written;
};

Replacement replace(const std::string& previous, const std::string& next)
{
    QTemporaryDir folder;
    Replacement replacement;
    replacement.output = folder.filePath("out.txt").toStdString();
    writeText(replacement.output, previous);
    OutputSlot slot;
    Said said;
    RunRecord record(slot, replacement.output, false, said.say());
    run(record, slot, replacement.output, [&] { writeLines(slot, next); });
    replacement.changes = record.changes();
    replacement.said = said.texts;
    replacement.written = readText(replacement.output);
    return replacement;
}

struct Comparison {
    const char* what;
    std::string previous;
    std::string next;
    StatementChanges expected;
};

TEST(RunRecord, ComparesWithThePreviousFileAsTheStatementsAreWritten)
{
    std::string many;
    std::vector<std::string> manyNames;
    for (int i = 0; i < 3000; ++i) {
        manyNames.push_back("rel" + std::to_string(100000 + i));
        many += statementText(manyNames.back());
    }
    const std::string longestName(longestImportLine - std::string_view("CREATE REL ").size(), 'n');
    const std::vector<Comparison> cases = {
        {"the same statements", statementText("a") + keyText("A.o.t"), statementText("a") + keyText("A.o.t"), {}},
        {"in another order",
         statementText("a") + statementText("b") + keyText("A.o.t"),
         keyText("A.o.t") + statementText("b") + statementText("a"),
         {}},
        {"a join changed, a key gone, one added",
         statementText("a") + keyText("A.o.t") + keyText("A.o.u"),
         statementText("a", "other") + keyText("A.o.u") + statementText("c"),
         {{"a", "c"}, {"a"}, {}, {"A.o.t"}}},
        {"a statement written twice counts twice",
         statementText("a") + statementText("a") + statementText("b"),
         statementText("a") + statementText("b") + statementText("b"),
         {{"b"}, {"a"}, {}, {}}},
        {"a cut statement at the end",
         statementText("a") + "CREATE PK A.o.cut\r\n  COLS (ob",
         statementText("a"),
         {{}, {}, {}, {"A.o.cut"}}},
        {"an empty file", "", statementText("a"), {{"a"}, {}, {}, {}}},
        {"nothing written", statementText("a") + keyText("A.o.t"), "", {{}, {"a"}, {}, {"A.o.t"}}},
        // Read back one after the other and sought far apart.
        {"thousands removed", many + keyText("A.o.t"), keyText("A.o.t"), {{}, manyNames, {}, {}}},
        {"a few far apart",
         many,
         many.substr(statementText(manyNames[0]).size(), statementText(manyNames[0]).size() * 2998),
         {{}, {manyNames.front(), manyNames.back()}, {}, {}}},
        // Its first line as long as a line may be, over many blocks.
        {"the longest line",
         statementText(longestName) + keyText("A.o.t"),
         keyText("A.o.t"),
         {{}, {longestName}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Replacement replaced = replace(c.previous, c.next);
        ASSERT_TRUE(replaced.changes);
        EXPECT_EQ(replaced.changes->relationshipsAdded, c.expected.relationshipsAdded);
        EXPECT_EQ(replaced.changes->relationshipsRemoved, c.expected.relationshipsRemoved);
        EXPECT_EQ(replaced.changes->primaryKeysAdded, c.expected.primaryKeysAdded);
        EXPECT_EQ(replaced.changes->primaryKeysRemoved, c.expected.primaryKeysRemoved);
        EXPECT_EQ(replaced.said, std::vector<std::string>{});
        EXPECT_EQ(replaced.written, c.next);
    }
}

TEST(RunRecord, APreviousFileIsNoImportFileByItsStartOrALineLongerThanAStatementHolds)
{
    // One byte longer than a line may be, with its CR LF.
    const auto tooLong = [](std::string_view start) {
        return std::string(start) + std::string(longestImportLine + 1 - start.size(), 'n') + "\r\n";
    };
    const struct {
        const char* what;
        std::string previous;
    } cases[] = {
        {"an empty line first", "\r\n" + statementText("a")},
        {"another keyword first", "CREATE TABLE table_a (objid int);\r\n\r\n" + statementText("a")},
        {"binary bytes first", std::string{'\x7f', 'E', 'L', 'F', '\2', '\1', '\1', '\0'} + statementText("a")},
        {"a first line too long", tooLong("CREATE REL ") + "CHI A.o.table_a\r\n\r\n"},
        {"a later line too long", statementText("a") + "CREATE REL b\r\n" + tooLong("CHI A.o.") + "\r\n"},
        {"a keyword and no line break", "CREATE PK " + std::string(3 * longestImportLine, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Replacement replaced = replace(c.previous, statementText("a"));
        EXPECT_FALSE(replaced.changes);
        EXPECT_EQ(replaced.said, std::vector<std::string>{"The previous file is not an import file, so no changes "
                                                          "are shown: " +
                                                          replaced.output});
        EXPECT_EQ(replaced.written, statementText("a"));
    }
}

TEST(RunRecord, StatementsWrittenBeforeAWholeFileIsReadCompareAsTheRest)
{
    // Large enough that the first statements come while it is still read.
    std::string previous;
    std::string next;
    for (int i = 0; i < 200000; ++i) {
        const std::string name = "rel" + std::to_string(i);
        previous += statementText(name);
        next += statementText(name, i % 50000 == 7 ? "changed" : "objid");
    }
    const Replacement replaced = replace(previous, next);

    const std::vector<std::string> changed = {"rel100007", "rel150007", "rel50007", "rel7"};
    ASSERT_TRUE(replaced.changes);
    EXPECT_EQ(replaced.changes->relationshipsAdded, changed);
    EXPECT_EQ(replaced.changes->relationshipsRemoved, changed);
    EXPECT_EQ(replaced.said, std::vector<std::string>{});
}

TEST(RunRecord, APreviousFileReplacedDuringTheRunIsComparedAsItWasWhenTheRunBegan)
{
    QTemporaryDir folder;
    const std::string output = folder.filePath("out.txt").toStdString();
    const std::string other = folder.filePath("other.txt").toStdString();
    writeText(output, statementText("gone") + statementText("kept"));
    writeText(other, statementText("elsewhere"));
    OutputSlot slot;
    Said said;
    RunRecord record(slot, output, false, said.say());
    run(record, slot, output, [&] {
        std::filesystem::rename(other, output);
        writeLines(slot, statementText("kept"));
    });

    ASSERT_TRUE(record.changes());
    EXPECT_EQ(record.changes()->relationshipsRemoved, std::vector<std::string>{"gone"});
    EXPECT_TRUE(record.changes()->relationshipsAdded.empty());
    EXPECT_EQ(readText(output), statementText("kept"));
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"});
}

TEST(RunRecord, APreviousFileRewrittenDuringTheRunShowsNoChanges)
{
    const std::string previous = manyStatements(20000);
    QTemporaryDir folder;
    const std::string output = folder.filePath("out.txt").toStdString();
    writeText(output, previous);
    OutputSlot slot;
    Said said;
    RunRecord record(slot, output, true, said.say());
    run(record, slot, output, [&] {
        writeLines(slot, statementText("new"));
        // In place, whether or not it has been read yet.
        writeText(output, std::string(previous.size() / 2, 'x'));
    });

    EXPECT_FALSE(record.changes());
    const std::vector<std::string> either = {
        "The previous file could not be read (it changed while it was read), so no changes are shown: " + output,
        "The previous file is not an import file, so no changes are shown: " + output};
    ASSERT_EQ(said.texts.size(), 1u);
    EXPECT_NE(std::ranges::find(either, said.texts[0]), either.end()) << said.texts[0];
    EXPECT_EQ(record.reportChanges().note, said.texts[0]);
    EXPECT_EQ(readText(output), statementText("new"));
}

TEST(RunRecord, AStopWhileThePreviousFileIsReadStopsTheRunAndLeavesNoThread)
{
    const std::string previous = manyStatements(400000);
    QTemporaryDir folder;
    const std::string output = folder.filePath("out.txt").toStdString();
    writeText(output, previous);
    // A thread started and ended first: a sanitizer's own thread starts with
    // the first one and stays.
    std::thread([] {}).join();
    const std::size_t before = threads();

    // Closed before the reading has ended: the record waits, asks the host,
    // and the host says stop.
    {
        OutputSlot slot;
        Said said;
        StoppingHost host;
        RunRecord record(slot, output, false, said.say());
        OutputSlot::Reservation reservation(slot, output);
        record.extracting(&host);
        slot.open(output);
        writeLines(slot, statementText("new"));
        bool stopped = false;
        try {
            slot.close();
        } catch (const RunStopped&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, host.asked > 0);
        EXPECT_FALSE(heldOpen(output));
        EXPECT_EQ(readText(output), stopped ? previous : statementText("new"));
        if (!stopped)
            writeText(output, previous);
    }
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(threads(), before);

    // A run that fails or stops while the file is read.
    {
        OutputSlot slot;
        Said said;
        RunRecord record(slot, output, false, said.say());
        OutputSlot::Reservation reservation(slot, output);
        record.extracting();
        slot.open(output);
        writeLines(slot, statementText("new"));
        slot.cancel();
    }
    EXPECT_EQ(threads(), before);
    EXPECT_FALSE(heldOpen(output));
    EXPECT_EQ(readText(output), previous);
    EXPECT_EQ(namesIn(folder.path().toStdString()), std::vector<std::string>{"out.txt"});
}

TEST(RunRecord, OneStatementRepeatedThroughAWholeFileCostsNoMoreThanOthers)
{
    // Its copies count as one statement held many times, so that the
    // statements written, none of them that one, find their place at once.
    std::string previous;
    for (int i = 0; i < 200000; ++i)
        previous += statementText("same");
    std::string next;
    for (int i = 0; i < 200000; ++i)
        next += statementText("rel" + std::to_string(i));
    next += statementText("same");
    const Replacement replaced = replace(previous, next);

    ASSERT_TRUE(replaced.changes);
    EXPECT_EQ(replaced.changes->relationshipsAdded.size(), 200000u);
    EXPECT_EQ(replaced.changes->relationshipsRemoved, std::vector<std::string>(199999, "same"));
}

TEST(RunRecord, WhatIsNoRegularFileIsNotRead)
{
    QTemporaryDir folder;
    const std::string fifo = folder.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.filePath("link").toStdString();
    std::filesystem::create_symlink("/dev/zero", link);
    for (const std::string& output : {fifo, link, std::string("/dev/null")}) {
        SCOPED_TRACE(output);
        OutputSlot slot;
        Said said;
        RunRecord record(slot, output, false, said.say());
        // A run that writes nowhere: nothing opens the FIFO for writing.
        OutputSlot::Reservation reservation(slot, output, OutputSlot::Reservation::Mode::Discard);
        record.extracting();
        slot.open(output);
        writeLines(slot, statementText("new"));
        slot.close();
        EXPECT_FALSE(record.changes());
        EXPECT_EQ(said.texts, std::vector<std::string>{});
    }
}

} // namespace
