// Long texts read whole from a driver that ends SQLGetData's pieces early, at
// UTF-8 character boundaries, with stale bytes after its NUL. This program
// runs with EarlyEndingPieces preloaded around the real drivers (see
// CMakeLists.txt); run alone, it fails rather than pass without it. SQLite's
// driver gives the rows read ahead one a fetch, psqlODBC's a block at a time,
// a long value of a block's row read after SQLSetPos.

#include "CData.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Configure = void (*)(int mode, long longest);
using Counts = void (*)(long* served, long* endedEarly);

std::string repeated(const std::string& unit, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    return text;
}

// Characters of one to four bytes, in an order that puts the end of a full
// buffer in the middle of a character again and again.
const std::vector<std::string> texts = {
    repeated("Grüße aus Köln – 東京の夜 😀 naïve café ", 12000),
    repeated("😀", 12000),
    repeated("é", 9001),
    repeated("é", 4096),    // a byte more than a buffer holds: 4094 bytes, then 2
    std::string(4095, 'a'), // exactly a full buffer: one piece
    "ñ",
    "",
};

// How the wrapper serves a run of values.
struct Case {
    const char* what;
    int indicatorMode;
    long longestPiece;
};

// Every case read row by row, and read ahead by the recordset's own thread
// (which reads the long values there).
template <std::size_t N>
std::vector<std::pair<Case, bool>> casesByWay(const Case (&cases)[N])
{
    std::vector<std::pair<Case, bool>> both;
    for (const bool ahead : {false, true})
        for (const Case& c : cases)
            both.emplace_back(c, ahead);
    return both;
}

enum class Backend { Sqlite, Postgres };

class EarlyEndingPieces : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        configure_ = reinterpret_cast<Configure>(dlsym(RTLD_DEFAULT, "relvanta_pieces_configure"));
        counts_ = reinterpret_cast<Counts>(dlsym(RTLD_DEFAULT, "relvanta_pieces_counts"));
        ASSERT_TRUE(configure_ && counts_) << "EarlyEndingPieces is not preloaded: run this program through ctest";
        if (GetParam() == Backend::Postgres)
            RELVANTA_REQUIRE_POSTGRES();
        std::string sql = "CREATE TABLE t (id INTEGER, body TEXT, tail TEXT);\n";
        for (std::size_t i = 0; i < texts.size(); ++i)
            sql += "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + texts[i] + "', 'ß…');\n";
        sql += "INSERT INTO t VALUES (" + std::to_string(texts.size()) + ", NULL, 'ß…');\n";
        data_ = open(database_, sql);
    }

    // A database made of the SQL, on the backend of the case, and a
    // connection to it.
    std::unique_ptr<CData> open(std::variant<std::monostate, SqliteDatabase, PostgresDatabase>& database,
                                const std::string& sql) const
    {
        std::string user;
        std::string password;
        if (GetParam() == Backend::Postgres) {
            auto& db = database.emplace<PostgresDatabase>(sql);
            user = db.server().user;
            password = db.server().password;
            Module1::SetConnectString(db.dsn());
        } else {
            Module1::SetConnectString(database.emplace<SqliteDatabase>(sql).dsn());
        }
        auto data = std::make_unique<CData>(user, password);
        EXPECT_TRUE(data->isOpen()) << Module1::strConnectStatus;
        return data;
    }

    long endedEarly() const
    {
        long served = 0;
        long early = 0;
        counts_(&served, &early);
        return early;
    }

    Configure configure_ = nullptr;
    Counts counts_ = nullptr;
    std::variant<std::monostate, SqliteDatabase, PostgresDatabase> database_;
    std::unique_ptr<CData> data_;
};

TEST_P(EarlyEndingPieces, LongTextsComeBackByteIdentical)
{
    const Case cases[] = {
        {"remaining length, pieces as long as the buffer allows", 0, 0},
        {"SQL_NO_TOTAL, pieces as long as the buffer allows", 1, 0},
        {"SQL_NO_TOTAL up to the last piece", 2, 0},
        {"remaining length, converted in blocks of 1000 bytes", 0, 1000},
        {"SQL_NO_TOTAL, converted in blocks of 1000 bytes", 1, 1000},
    };
    for (const auto& [c, ahead] : casesByWay(cases)) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(ahead ? "read ahead" : "row by row");
        configure_(c.indicatorMode, c.longestPiece);
        const long earlyBefore = endedEarly();
        auto rs = data_->Retrieve("select id, body, tail from t order by id");
        if (ahead)
            rs.readAhead();
        for (std::size_t i = 0; i < texts.size(); ++i, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            ASSERT_TRUE(rs.field(1).has_value()) << "row " << i;
            EXPECT_TRUE(*rs.field(1) == texts[i])
                << "row " << i << ": " << rs.field(1)->size() << " bytes read, " << texts[i].size() << " stored";
            EXPECT_EQ(rs.field(2), "ß…") << "row " << i;
        }
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.field(1), std::nullopt);
        EXPECT_EQ(rs.field(2), "ß…");
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_GT(endedEarly(), earlyBefore) << "no piece ended early: the case proves nothing";
    }
}

// A NUL inside a text, where the driver reports the lengths: the value comes
// back whole, NUL and all, so that the engine can refuse it; it is never cut
// at the NUL with the rest of its piece lost. Short texts come in their bound
// cells, long ones in SQLGetData's pieces.
TEST_P(EarlyEndingPieces, ANulInsideATextIsKeptWhereTheDriverReportsTheLength)
{
    // The wrapper serves this byte as a NUL.
    const char marker = '\x01';
    ASSERT_EQ(setenv("RELVANTA_PIECES_NUL", "1", 1), 0);
    struct Text {
        const char* what;
        std::string stored;
    };
    const std::string filler = repeated("Grüße 東京 😀 ", 10000);
    const Text nulTexts[] = {
        {"short", std::string("ab") + marker + "cd"},
        {"first byte", marker + std::string("abc")},
        {"last byte", std::string("abc") + marker},
        {"byte 100 of 10,000", filler.substr(0, 100) + marker + filler.substr(101, 9899)},
        {"at the end of the first piece", std::string(4094, 'a') + marker + std::string(5000, 'b')},
        {"in the third piece", std::string(9000, 'a') + marker + std::string(100, 'b')},
    };
    std::string sql = "CREATE TABLE n (id INTEGER, body TEXT);\n";
    for (std::size_t i = 0; i < std::size(nulTexts); ++i)
        sql += "INSERT INTO n VALUES (" + std::to_string(i) + ", '" + nulTexts[i].stored + "');\n";
    std::variant<std::monostate, SqliteDatabase, PostgresDatabase> database;
    const auto opened = open(database, sql);
    ASSERT_TRUE(opened->isOpen());
    CData& data = *opened;

    const Case cases[] = {
        {"remaining length, pieces as long as the buffer allows", 0, 0},
        {"remaining length, converted in blocks of 1000 bytes", 0, 1000},
    };
    for (const auto& [c, ahead] : casesByWay(cases)) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(ahead ? "read ahead" : "row by row");
        configure_(c.indicatorMode, c.longestPiece);
        auto rs = data.Retrieve("select id, body from n order by id");
        if (ahead)
            rs.readAhead();
        for (const auto& text : nulTexts) {
            SCOPED_TRACE(text.what);
            ASSERT_FALSE(rs.IsEOF());
            std::string expected = text.stored;
            std::ranges::replace(expected, marker, '\0');
            ASSERT_TRUE(rs.field(1).has_value());
            EXPECT_EQ(rs.field(1)->size(), expected.size());
            EXPECT_TRUE(*rs.field(1) == expected);
            EXPECT_TRUE(rs.text(1) == std::string_view(expected));
            rs.MoveNext();
        }
        EXPECT_TRUE(rs.IsEOF());
    }
    // A driver that reports no length (SQL_NO_TOTAL) leaves no way to tell;
    // its pieces end at their NUL, and nothing stale follows.
    for (const int mode : {1, 2}) {
        configure_(mode, 1000);
        for (auto rs = data.Retrieve("select id, body from n order by id"); !rs.IsEOF(); rs.MoveNext())
            EXPECT_EQ(rs.field(1)->find("STAL"), std::string::npos) << "mode " << mode;
    }
    unsetenv("RELVANTA_PIECES_NUL");
}

INSTANTIATE_TEST_SUITE_P(Backends, EarlyEndingPieces, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& backend) {
                             return backend.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
