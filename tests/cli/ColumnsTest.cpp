#include "CliHarness.h"
#include "DictionarySql.h"
#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

const std::string checkedLine = "Checked: 6 relationship statements, 5 primary-key statements; nothing was written.\n";

// One join and key of each kind the catalogue's columns find, the names in
// another case than the catalogue's where they must match all the same.
DictionaryRows columnsFound()
{
    return {{{"10", "order"}, {"11", "parcel"}, {"12", "note"}, {"13", "depot"}, {"14", "tag"}},
            {{"11", "parcel2order", "3", "order"},
             {"11", "parcel2depot", "3", "depot"},
             {"12", "note2order", "3", "order", "0", "", "1", "Note_LowId", "note_type"},
             {"12", "note2parcel", "3", "parcel", "0", "", "1", "note_ptr", "note_kind"},
             {"10", "order2tag", "5", "tag", "7", "tag2order"},
             {"14", "tag2order", "5", "order", "3", "order2tag"}},
            {"table_order", "table_parcel", "table_note", "table_depot", "table_mtm_order7_tag3"},
            {},
            {{"table_order", {"OBJID INTEGER"}},
             {"table_parcel", {"objid INTEGER", "parcel2order VARCHAR(20)"}},
             {"table_note", {"objid INTEGER", "note_lowid INTEGER"}},
             {"table_depot", {"depot_no INTEGER"}},
             {"table_mtm_order7_tag3", {"objid INTEGER", "order2tag INTEGER"}}}};
}

// The primary key names the table as the table list does.
std::string foundText(const std::string& depotKey, const std::string& nonInteger)
{
    return checkedLine +
           "Findings in the dictionary: 7\n"
           "  Relationship statements naming a table that is not in the table list: 1\n"
           "    order2tag / tag2order: parent table_tag\n"
           "  Joins whose child column is not a column of the child table: 2\n"
           "    tag2order: mtm_order7_tag3 has no column tag2order\n"
           "    parcel2depot: table_parcel has no column parcel2depot\n"
           "  Focus joins whose pointer or type column is not a column of the child table: 2\n"
           "    note2order: table_note has no column note_type\n"
           "    note2parcel: table_note has no columns note_ptr, note_kind\n"
           "  Parent tables without an objid column: 1\n"
           "    table_depot, the parent of 1 relationship statement\n"
           "  Primary keys of tables without an objid column: 1\n"
           "    " +
           depotKey +
           "\n"
           "  Join columns of a type other than an integer, where the parent's objid is one: 1 "
           "(information, not a finding)\n"
           "    parcel2order: " +
           nonInteger + "\n";
}

// A check on SQLite playing MS SQL and on PostgreSQL playing Oracle, whose
// table list gives the names in upper case (psqlODBC's SQLColumns, given an
// upper-case name that it does not find, looks for it in lower case).
TEST(Columns, EachFindingAsTheCheckSaysIt)
{
    TestFolder folder;
    const std::string output = folder.path("clfy2qvr.txt");
    // The same from a driver that takes no table pattern, a table a call.
    for (const auto& environment : {QProcessEnvironment(), wrappedDriver({{"RELVANTA_COLUMNS", "exact"}})}) {
        SqliteDatabase db(dictionarySql(columnsFound()));
        const CliResult checked = runExtract(sqliteArguments(db.dsn(), output) << "--check", {}, environment);
        EXPECT_EQ(checked.exitCode, 5);
        EXPECT_EQ(checked.out,
                  foundText("table_depot", "table_parcel.parcel2order is VARCHAR(20), table_order.OBJID INTEGER"));
    }
    if (PostgresServer::fromEnvironment()) {
        DictionaryRows rows = columnsFound();
        rows.schema = "sa";
        PostgresDatabase db(dictionarySql(rows));
        const CliResult checked = runExtract(postgresArguments(db, output) << "--check", db.server().password + "\n");
        EXPECT_EQ(checked.exitCode, 5);
        EXPECT_EQ(checked.out,
                  foundText("TABLE_DEPOT", "table_parcel.parcel2order is varchar, table_order.objid int4"));
    }
}

// A dictionary with one finding of its own: a relation row the name map lacks.
const DictionaryRows withFinding{{{"10", "order"}, {"12", "site"}},
                                 {{"10", "order2site", "3", "site"}, {"99", "ghost2order", "3", "order"}},
                                 {"table_order", "table_site"}};

// A database made from SQL text, SQLite playing MS SQL or PostgreSQL playing
// Oracle, with the arguments and input of a run on it.
struct Database {
    Database(bool postgres, const std::string& sql, const std::string& output)
    {
        if (postgres) {
            pg = std::make_unique<PostgresDatabase>(sql);
            arguments = postgresArguments(*pg, output);
            input = pg->server().password + "\n";
        } else {
            sqlite = std::make_unique<SqliteDatabase>(sql);
            arguments = sqliteArguments(sqlite->dsn(), output);
        }
    }
    std::unique_ptr<SqliteDatabase> sqlite;
    std::unique_ptr<PostgresDatabase> pg;
    QStringList arguments;
    std::string input;
};

// The check as before, with one finding that says why the columns are not
// there; a saved run with its report does not fail for it.
TEST(Columns, ACatalogueWithoutThemIsOneFindingAndTheRestOfTheCheck)
{
    struct Case {
        const char* what;
        bool postgres;
        QProcessEnvironment environment;
        std::string why;
    };
    const Case cases[] = {
        {"a driver without SQLColumns", false, wrappedDriver({{"RELVANTA_COLUMNS", "absent"}}),
         "The driver does not offer SQLColumns"},
        {"SQLColumns failing", false, wrappedDriver({{"RELVANTA_COLUMNS", "error"}}),
         "SQLColumns failed: HY000: General error"},
        // Tables whose names are neither the table list's case nor lower case.
        {"a catalogue without them", true, {}, "The catalogue gives no column of the 2 listed tables of the owner SA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.postgres && !PostgresServer::fromEnvironment())
            continue;
        TestFolder folder;
        const Database db(c.postgres,
                          c.postgres ? dictionarySql({withFinding.nameMap, withFinding.relations, {}}) +
                                           "CREATE SCHEMA sa; CREATE TABLE sa.\"Table_Order\" (objid INTEGER, "
                                           "order2site INTEGER); CREATE TABLE sa.\"Table_Site\" (objid INTEGER);"
                                     : dictionarySql(withFinding),
                          folder.path("clfy2qvr.txt"));
        const CliResult checked = runExtract(QStringList(db.arguments) << "--check", db.input, c.environment);
        EXPECT_EQ(checked.exitCode, 5);
        EXPECT_EQ(checked.out, "Checked: 1 relationship statement, 2 primary-key statements; nothing was written.\n"
                               "Findings in the dictionary: 2\n"
                               "  Relation rows whose type_id is not in adp_tbl_name_map: 1\n"
                               "    type_id 99 rel_name 'ghost2order'\n"
                               "  Columns the catalogue did not give, so the joins were not checked against them: 1\n"
                               "    " +
                                   c.why + "\n");
        EXPECT_EQ(checked.err, "");

        const CliResult reported =
            runExtract(QStringList(db.arguments) << "--report" << folder.qpath("report.html"), db.input, c.environment);
        EXPECT_EQ(reported.exitCode, 0) << reported.err;
        EXPECT_EQ(reported.err, findingsLine(2));
    }
}

// What the driver is asked, as the preloaded wrapper hears it: an ordinary
// run sends the statements it always has and no catalogue call; a check adds
// the columns' one call, its names escaped as patterns.
TEST(Columns, AnOrdinaryRunSendsTheStatementsItAlwaysHas)
{
    struct Case {
        const char* what;
        bool postgres;
        std::string tableList;
        std::string columnsCalls;
        std::string behaviour = {}; // RELVANTA_COLUMNS
    };
    const std::string sysobjects =
        "select name as OBJECT_NAME from sysobjects where xtype = 'U' and name like 'table_%' and name not like "
        "'table_x_%_qvr' order by OBJECT_NAME";
    const Case cases[] = {
        {"SQLite playing MS SQL", false, sysobjects, "SQLColumns NULL NULL table\\_% NULL\n"},
        {"PostgreSQL playing Oracle", true,
         "select object_name from ALL_OBJECTS where owner = 'SA' and OBJECT_TYPE='TABLE' and object_name like "
         "'TABLE_%' and object_name not like 'TABLE_X_%_QVR' order by OBJECT_NAME asc;",
         "SQLColumns NULL SA TABLE\\_% NULL\n"},
        {"a driver that takes no table pattern", false, sysobjects,
         "SQLColumns NULL NULL table\\_% NULL\nSQLColumns NULL NULL table\\_order NULL\n"
         "SQLColumns NULL NULL table\\_site NULL\n",
         "exact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.postgres && !PostgresServer::fromEnvironment())
            continue;
        TestFolder folder;
        DictionaryRows rows = withFinding;
        if (c.postgres)
            rows.schema = "sa";
        const Database db(c.postgres, dictionarySql(rows), folder.path("clfy2qvr.txt"));
        const auto calls = [&](const QStringList& more) {
            const std::string log = folder.path("calls.log");
            std::remove(log.c_str());
            const CliResult run =
                runExtract(QStringList(db.arguments) << more, db.input,
                           wrappedDriver({{"RELVANTA_CALLS_LOG", QString::fromStdString(log)},
                                          {"RELVANTA_COLUMNS", QString::fromStdString(c.behaviour)}}));
            EXPECT_NE(run.exitCode, 1) << run.err;
            return readFile(log);
        };
        const std::string dictionary = c.tableList + "\n" +
                                       "Select * from adp_tbl_name_map\n"
                                       "Select * from adp_sch_rel_info order by type_id ASC\n";
        EXPECT_EQ(calls({}), dictionary);
        EXPECT_EQ(calls({"--check"}), dictionary + c.columnsCalls);
    }
}

} // namespace
