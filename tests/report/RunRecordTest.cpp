// What a run's record hears from the output slot: the statements for the
// report, the changes against the file the run replaces, and what it says
// when it cannot make them.
#include "OutputSlot.h"
#include "RunRecord.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <functional>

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
