/*
 * Drives the extraction engine for the tests as a host would: an Engine builds a COrder on a
 * connection and records its messages, extract writes an import file, and the helpers read it back
 * and split it into lines. Connect string and output path go through Module1's process-wide
 * variables, so a second Engine replaces the first one's connect string.
 */
#include "EngineHarness.h"

#include "Module1.h"
#include "PrivateOdbcIni.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

ProgressBar& RecordingForm::progressBar(std::string_view name)
{
    if (name == "ProgressBar1")
        return bars[0];
    if (name == "ProgressBar2")
        return bars[1];
    if (name == "ProgressBar3")
        return bars[2];
    throw std::invalid_argument("no progress bar " + std::string(name));
}

bool RecordingForm::pumpEvents()
{
    // A negative stopAfter never stops and leaves `pumped` uncounted. With stopAfter 3, calls one
    // and two answer true and the third answers false.
    return stopAfter < 0 || ++pumped < stopAfter;
}

Engine::Engine(const std::string& dsn, const std::string& uid, const std::string& pwd, const std::string& dbType,
               const std::string& owner)
{
    Module1::SetConnectString(dsn);
    // The callback holds this Engine's address, so an Engine must stay where it was constructed.
    // `order` is the last member and so is destroyed first, while the slot, messages and form it
    // was given still exist.
    order = std::make_unique<COrder>(ConnectionEntries{dsn, uid, pwd, dbType, owner}, slot,
                                     [this](const std::string& prompt, const std::string& title, const std::string&) {
                                         messages.push_back({prompt, title});
                                     });
}

void Engine::extract(const std::string& path, const std::string& alias, bool userTables)
{
    Module1::strOutputFile = path;
    order->setParentForm(&form);
    order->DBAlias(alias);
    order->GetInfo();
    order->WritePKs(userTables);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

OwnFolder::OwnFolder()
{
    // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards holds
    // the real folder name.
    std::string pattern = PrivateOdbcIni::instance().folder() + "/folder.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

OwnFolder::~OwnFolder()
{
    // With an error_code, remove_all reports a file system error instead of throwing it; an
    // exception leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string extractFromSqlite(const DictionaryRows& rows, const std::string& alias, const std::string& owner)
{
    SqliteDatabase db(dictionarySql(rows));
    Engine engine(db.dsn(), "", "", "MS SQL", owner);
    const std::string path = PrivateOdbcIni::instance().folder() + "/" + db.dsn() + ".txt";
    engine.extract(path, alias);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(engine.messages.empty()) << engine.messages.front().prompt;
    return readFile(path);
}

std::vector<std::string> linesOf(const std::string& file)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\n\r\n" gives "a" and an empty line, and an empty file gives no lines. A rest without CR
    // LF fails the test and is left out of the result.
    while (start < file.size()) {
        const auto end = file.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "file does not end with CR LF";
            break;
        }
        lines.push_back(file.substr(start, end - start));
        EXPECT_EQ(lines.back().find('\n'), std::string::npos) << "bare LF in " << lines.back();
        start = end + 2;
    }
    return lines;
}
