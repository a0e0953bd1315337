#pragma once

#include "COrder.h"
#include "DictionarySql.h"
#include "OutputSlot.h"
#include "ParentForm.h"

#include <memory>
#include <string>
#include <vector>

// A host that records what the engine does with its progress bars and pump.
class RecordingForm : public ParentForm {
public:
    struct Bar : ProgressBar {
        int max = 100;
        int value = 0;
        std::vector<int> values;
        int Max() const override { return max; }
        void setMax(int m) override { max = m; }
        int Value() const override { return value; }
        void setValue(int v) override
        {
            value = v;
            values.push_back(v);
        }
    };

    ProgressBar& progressBar(std::string_view name) override;
    bool pumpEvents() override;
    void stepReached(ExtractionStep) override { }
    bool showsProgress() const override { return shown; }

    Bar bars[3];
    bool shown = true;
    long pumped = 0;
    long stopAfter = -1; // pumpEvents answers stop from this call on
};

struct Message {
    std::string prompt;
    std::string title;
};

// An engine created as a verification creates it, with the messages it showed.
struct Engine {
    Engine(const std::string& dsn, const std::string& uid, const std::string& pwd, const std::string& dbType,
           const std::string& owner);

    // GetInfo and WritePKs into `path`, as a run does.
    void extract(const std::string& path, const std::string& alias, bool userTables = true);

    OutputSlot slot;
    std::vector<Message> messages;
    RecordingForm form;
    std::unique_ptr<COrder> order;
};

std::string readFile(const std::string& path);

// A folder of the test's own, removed at the end.
class OwnFolder {
public:
    OwnFolder();
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    const std::string& path() const noexcept { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Import file of a dictionary extracted from an SQLite database playing MS SQL.
std::string extractFromSqlite(const DictionaryRows& rows, const std::string& alias = "CLARIFY",
                              const std::string& owner = "sa");
// The statements as lines, CR LF removed; fails the test on a bare LF.
std::vector<std::string> linesOf(const std::string& file);
