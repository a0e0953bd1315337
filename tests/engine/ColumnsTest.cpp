#include "AsciiCase.h"
#include "CData.h"
#include "EngineHarness.h"
#include "Module1.h"
#include "PostgresDatabase.h"
#include "PrivateOdbcIni.h"
#include "RunStopped.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A column as the comparison shows it: name, type name, size, whether it
// may be Null, position.
using Shown = std::vector<std::string>;

std::vector<Shown> shown(const TableColumns* table)
{
    std::vector<Shown> columns;
    if (!table)
        return columns;
    for (const CatalogueColumn& c : table->columns)
        columns.push_back({c.name, c.typeName, c.size ? std::to_string(*c.size) : "-",
                           c.nullable == CatalogueColumn::Nullable::No ? "NO" : "YES", std::to_string(c.position)});
    return columns;
}

// The database's own account of a table's columns, in the same form, from
// a query of its own catalogue on the engine's data source.
std::vector<Shown> truth(const std::string& query, const std::string& uid = {}, const std::string& pwd = {})
{
    CData data(uid, pwd);
    std::vector<Shown> columns;
    for (auto rs = data.Retrieve(query); !rs.IsEOF(); rs.MoveNext()) {
        Shown c;
        for (int i = 0; i < rs.fieldCount(); ++i)
            c.push_back(rs.field(i).value_or("-"));
        columns.push_back(c);
    }
    return columns;
}

// The check's columns: read after the dictionary, as --check does.
const CatalogueColumns& checked(Engine& engine)
{
    engine.order->setCheckOnly(true);
    engine.order->setColumnsRead(true);
    engine.extract(PrivateOdbcIni::instance().folder() + "/columns.txt", "CLARIFY");
    return engine.order->columns();
}

const std::vector<NameMapRow> stock = {{"10", "stock_place"}, {"11", "part"}};
const std::vector<RelationRow> stockRelations = {{"11", "part2stock_place", "3", "stock_place"}};
const std::map<std::string, std::vector<std::string>> stockColumns = {
    {"table_stock_place", {"objid INTEGER PRIMARY KEY", "label VARCHAR(40) NOT NULL", "note TEXT", "kept DATE"}},
    // Its name matches table_stock_place where "_" stands for any character.
    {"table_stock0place", {"objid INTEGER", "shelf_code VARCHAR(12)"}},
    {"table_part", {"objid BIGINT NOT NULL", "part2stock_place INTEGER"}}};

TEST(Columns, SqliteGivesEachTableItsOwnAsPragmaTableInfoHasThem)
{
    SqliteDatabase db(dictionarySql(
        {stock, stockRelations, {"table_stock_place", "table_stock0place", "table_part"}, {}, stockColumns}));
    Engine engine(db.dsn(), "", "", "MS SQL", "sa");
    const CatalogueColumns& columns = checked(engine);
    ASSERT_EQ(columns.state, CatalogueColumns::State::Read) << columns.unavailable;
    EXPECT_EQ(engine.order->findings().count(), 0u);
    for (const char* table : {"table_stock_place", "table_stock0place", "table_part"}) {
        SCOPED_TRACE(table);
        // The size as SQLite's driver gives it: a VARCHAR(n)'s n, an
        // INTEGER's 9 digits, a BIGINT's 19, 0 for a TEXT or a DATE.
        const auto expected =
            truth("SELECT name, type, CASE WHEN type LIKE 'VARCHAR(%' THEN substr(type, 9, length(type) - 9) "
                  "WHEN type = 'INTEGER' THEN '9' WHEN type = 'BIGINT' THEN '19' "
                  "ELSE '0' END, CASE WHEN \"notnull\" = 1 THEN 'NO' ELSE 'YES' END, cid + 1 FROM pragma_table_info('" +
                  std::string(table) + "') ORDER BY cid");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(shown(columns.find(table)), expected);
    }
}

// The table list's schema (the owner SA) is not the connected user's, whose
// own schema has tables of the same names with other columns.
TEST(Columns, PostgresGivesTheTableListsSchemaAsInformationSchemaHasIt)
{
    RELVANTA_REQUIRE_POSTGRES();
    PostgresDatabase db(
        dictionarySql(
            {stock, stockRelations, {"table_stock_place", "table_stock0place", "table_part"}, "sa", stockColumns}) +
        "CREATE TABLE public.table_part (objid TEXT, elsewhere INTEGER);"
        "CREATE TABLE public.table_stock_place (objid TEXT);");
    Engine engine(db.dsn(), db.server().user, db.server().password, "Oracle", "sa");
    const CatalogueColumns& read = checked(engine);
    ASSERT_EQ(read.state, CatalogueColumns::State::Read) << read.unavailable;
    EXPECT_EQ(engine.order->findings().count(), 0u);
    for (const char* table : {"table_stock_place", "table_stock0place", "table_part"}) {
        SCOPED_TRACE(table);
        const auto expected = truth("SELECT column_name, udt_name, character_maximum_length, is_nullable, "
                                    "ordinal_position FROM information_schema.columns WHERE table_schema = 'sa' "
                                    "AND table_name = '" +
                                        std::string(table) + "' ORDER BY ordinal_position",
                                    db.server().user, db.server().password);
        ASSERT_FALSE(expected.empty());
        // The table list names it in upper case; information_schema sizes
        // character columns only.
        auto got = shown(read.find(asciiUpper(table)));
        for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i)
            if (expected[i][2] == "-")
                got[i][2] = "-";
        EXPECT_EQ(got, expected);
        EXPECT_EQ(read.find(table), read.find(asciiUpper(table))) << "ASCII case ignored";
    }
}

// A join of each kind the columns find fault with: a missing child column,
// a focus join's missing type column, a parent and a primary key without
// objid, a join column that is not an integer.
const DictionaryRows faultyJoins{{{"10", "order"}, {"11", "parcel"}, {"12", "note"}, {"13", "depot"}},
                                 {{"11", "parcel2order", "3", "order"},
                                  {"11", "parcel2depot", "3", "depot"},
                                  {"12", "note2order", "3", "order", "0", "", "1", "note_lowid", "note_type"}},
                                 {"table_order", "table_parcel", "table_note", "table_depot"},
                                 {},
                                 {{"table_order", {"objid INTEGER"}},
                                  {"table_parcel", {"objid INTEGER", "parcel2order VARCHAR(20)"}},
                                  {"table_note", {"objid INTEGER", "note_lowid INTEGER"}},
                                  {"table_depot", {"depot_no INTEGER"}}}};

// Every kind's rows, in order.
std::vector<std::vector<std::string>> rowsOf(const Findings& findings)
{
    std::vector<std::vector<std::string>> rows;
    for (const Findings::Kind* kind : findings.kinds())
        rows.push_back(kind->rows);
    return rows;
}

// An ordinary run that kept its dictionary, checked against the columns
// afterwards, finds what a run that read them finds, and its file stays as
// it was written; a stop leaves nothing read, and a second check reads
// nothing more.
TEST(Columns, ACheckAfterTheRunFindsWhatTheRunWouldHave)
{
    struct Case {
        const char* name;
        bool postgres;
    };
    for (const Case c : {Case{"SQLite playing MS SQL", false}, Case{"PostgreSQL playing Oracle", true}}) {
        SCOPED_TRACE(c.name);
        if (c.postgres && !PostgresServer::fromEnvironment())
            continue;
        DictionaryRows rows = faultyJoins;
        std::unique_ptr<SqliteDatabase> sqlite;
        std::unique_ptr<PostgresDatabase> pg;
        const auto engine = [&] {
            if (!c.postgres)
                return std::make_unique<Engine>(sqlite->dsn(), "", "", "MS SQL", "sa");
            return std::make_unique<Engine>(pg->dsn(), pg->server().user, pg->server().password, "Oracle", "sa");
        };
        if (c.postgres) {
            rows.schema = "sa";
            pg = std::make_unique<PostgresDatabase>(dictionarySql(rows));
        } else {
            sqlite = std::make_unique<SqliteDatabase>(dictionarySql(rows));
        }
        const std::string folder = PrivateOdbcIni::instance().folder();

        const auto read = engine();
        read->order->setColumnsRead(true);
        read->extract(folder + "/read.txt", "CLARIFY");
        ASSERT_EQ(read->order->columns().state, CatalogueColumns::State::Read);

        const auto kept = engine();
        kept->order->setRunKept(true);
        kept->extract(folder + "/kept.txt", "CLARIFY");
        const std::string written = readFile(folder + "/kept.txt");
        EXPECT_EQ(written, readFile(folder + "/read.txt"));
        const Findings ordinary = kept->order->findings();
        EXPECT_EQ(kept->order->columns().state, CatalogueColumns::State::NotRead);

        EXPECT_THROW(kept->order->checkColumnsAfterRun([] { return false; }), RunStopped);
        EXPECT_EQ(kept->order->columns().state, CatalogueColumns::State::NotRead);
        EXPECT_EQ(rowsOf(kept->order->findings()), rowsOf(ordinary));

        kept->order->checkColumnsAfterRun([] { return true; });
        EXPECT_EQ(rowsOf(kept->order->findings()), rowsOf(read->order->findings()));
        EXPECT_EQ(kept->order->findings().count(), 4u); // and the information
        for (const std::string& table : kept->order->colTables())
            EXPECT_EQ(shown(kept->order->columns().find(table)), shown(read->order->columns().find(table)));
        EXPECT_EQ(readFile(folder + "/kept.txt"), written);

        const std::function<bool()> never = [] {
            ADD_FAILURE() << "read again";
            return false;
        };
        kept->order->checkColumnsAfterRun(never);
        EXPECT_EQ(rowsOf(kept->order->findings()), rowsOf(read->order->findings()));
    }
}

} // namespace
