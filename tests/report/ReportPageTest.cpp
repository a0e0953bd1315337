// The report's data as the page receives it: every text escaped so that no
// name can end its script element, the statements as the file writes them.
#include "CatalogueColumns.h"
#include "FixtureText.h"
#include "ReportJson.h"
#include "ReportPage.h"
#include "ReportStatements.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

ReportStatements statementsOf(const std::string& file)
{
    ReportStatements statements;
    std::string_view rest = file;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        statements.line(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    }
    return statements;
}

std::string json(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(ReportJson, EveryTextIsAJsonStringSafeInsideAScriptElement)
{
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"table_case", R"("table_case")"},
        {"</script><img src=x onerror=alert(1)>", R"("\u003c/script\u003e\u003cimg src=x onerror=alert(1)\u003e")"},
        {"<!-- a & b -->", R"("\u003c!-- a \u0026 b --\u003e")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {std::string("tab\tnul\0end\n", 12), R"("tab\u0009nul\u0000end\n")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Not UTF-8 (a Windows code page's byte, an overlong '/', a cut
        // sequence, a surrogate): each byte as the Latin-1 character.
        {"caf\xe9", R"("caf\u00e9")"},
        {"\xc0\xaf", R"("\u00c0\u00af")"},
        {"ab\xe2\x82", R"("ab\u00e2\u0082")"},
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json(c.text), c.json) << c.text;
}

TEST(ReportStatements, TheStatementsAsTheFileWritesThem)
{
    const ReportStatements statements = statementsOf(fixtureText("worked-example.txt"));
    const auto& tables = statements.tables();
    ASSERT_EQ(statements.relations().size(), 6u);
    const auto& focus = statements.relations()[1];
    EXPECT_EQ(statements.text(focus.name), "order2note");
    EXPECT_EQ(tables[focus.child], "SALESDB.sa.table_note");
    EXPECT_EQ(tables[focus.parent], "SALESDB.sa.table_order");
    EXPECT_EQ(statements.text(focus.join), "(objid = note_lowid,\n10 = note_type);");
    const auto& link = statements.relations()[3];
    EXPECT_EQ(statements.text(link.name), "tag2order");
    EXPECT_EQ(tables[link.child], "SALESDB.sa.mtm_tag3_order7");
    EXPECT_EQ(tables[link.parent], "SALESDB.sa.table_tag");
    EXPECT_EQ(statements.text(link.join), "(objid = tag2order);");
    ASSERT_EQ(statements.primaryKeys().size(), 4u);
    EXPECT_EQ(tables[statements.primaryKeys()[3].table], "SALESDB.sa.table_tag");
    EXPECT_EQ(statements.text(statements.primaryKeys()[3].columns), "objid");
    EXPECT_EQ(tables.size(), 5u) << "order, parcel, note, the link table and tag";
}

TEST(ReportStatements, APrimaryKeyInTheCatalogueFormIsTheRelationsTable)
{
    // Oracle's catalogue lists the tables in upper case; a link table may
    // be listed with the "table_" of the others.
    const ReportStatements statements = statementsOf("CREATE REL order2parcel\r\nCHI CRM.sa.table_parcel\r\n"
                                                     "PAR CRM.sa.table_order\r\n(objid = parcel2order);\r\n\r\n"
                                                     "CREATE REL order2tag\r\nCHI CRM.sa.mtm_order1_tag2\r\n"
                                                     "PAR CRM.sa.table_order\r\n(objid = order2tag);\r\n\r\n"
                                                     "CREATE PK CRM.sa.TABLE_ORDER\r\n  COLS (objid);\r\n\r\n"
                                                     "CREATE PK CRM.sa.TABLE_MTM_ORDER1_TAG2\r\n  COLS (objid);\r\n\r\n"
                                                     "CREATE PK CRM.sa.TABLE_X_NEW\r\n  COLS (objid);\r\n\r\n");
    EXPECT_EQ(statements.tables(), (std::vector<std::string>{"CRM.sa.table_parcel", "CRM.sa.table_order",
                                                             "CRM.sa.mtm_order1_tag2", "CRM.sa.TABLE_X_NEW"}));
    ASSERT_EQ(statements.primaryKeys().size(), 3u);
    EXPECT_EQ(statements.primaryKeys()[0].table, 1u);
    EXPECT_EQ(statements.primaryKeys()[1].table, 2u);
    std::vector<std::pair<std::uint32_t, std::string_view>> forms;
    for (const auto& form : statements.otherForms())
        forms.emplace_back(form.table, form.name);
    EXPECT_EQ(forms, (std::vector<std::pair<std::uint32_t, std::string_view>>{{1, "CRM.sa.TABLE_ORDER"},
                                                                              {2, "CRM.sa.TABLE_MTM_ORDER1_TAG2"}}));
}

// The data's part from `key` to the line that ends its list.
std::string dataList(const std::string& page, std::string_view key)
{
    const auto start = page.find(key);
    if (start == std::string::npos)
        return {};
    return page.substr(start, page.find("\n]", start) + 2 - start);
}

TEST(ReportPage, OneJoinForTheRelationsOfTheSameChildParentAndJoin)
{
    std::string file = fixtureText("worked-example.txt");
    file += "CREATE REL odd\r\nCHI SALESDB.sa.table_tag\r\nPAR SALESDB.sa.table_order\r\n(objid = tag_id)\r\n\r\n";
    const std::string page = reportPage({}, statementsOf(file), Findings{}, {std::nullopt, {}});
    // Tables by place: the link table, note, order, parcel, tag. A join is
    // [child, parent, join, relations...]: the join as the place of the
    // relation that is its column, the column, a focus join's [column, type,
    // type column], or another form as written.
    EXPECT_EQ(dataList(page, "\"joins\":"), "\"joins\":[\n"
                                            "[3,2,1,\"order2parcel\",\"parcel2order\"],\n"
                                            "[1,2,[\"note_lowid\",\"10\",\"note_type\"],\"order2note\"],\n"
                                            "[0,2,0,\"order2tag\"],\n"
                                            "[0,4,0,\"tag2order\"],\n"
                                            "[1,2,[\"note_lowid\",\"12\",\"note_type\"],\"note2order\"],\n"
                                            "[4,2,{\"text\":\"(objid = tag_id)\"},\"odd\"]\n]");
}

TEST(ReportPage, TheDictionarysCommentsOnTheirJoins)
{
    // Joins by place: order2parcel / parcel2order, order2note, order2tag,
    // tag2order, note2order. A join's comment is [join, comment] when each
    // of its relations has it, else [join, the relation's place, comment].
    const struct {
        RelationComments comments;
        std::string data;
    } cases[] = {
        {{}, "\"comments\":[\n]"},
        {{{"order2parcel", "Shipped parcels"}, {"parcel2order", "Shipped parcels"}, {"tag2order", "<b>Tags</b>"}},
         "\"comments\":[\n[0,\"Shipped parcels\"],\n[3,\"\\u003cb\\u003eTags\\u003c/b\\u003e\"]\n]"},
        {{{"parcel2order", "Shipped"}, {"order2parcel", "Parcels of the order"}, {"note2order", "Notes"}},
         "\"comments\":[\n[0,0,\"Parcels of the order\"],\n[0,1,\"Shipped\"],\n[4,\"Notes\"]\n]"},
        {{{"parcel2order", "Shipped"}, {"unwritten2order", "never written"}}, "\"comments\":[\n[0,1,\"Shipped\"]\n]"},
    };
    const ReportStatements statements = statementsOf(fixtureText("worked-example.txt"));
    for (const auto& c : cases) {
        ReportHeader header;
        header.comments = &c.comments;
        EXPECT_EQ(dataList(reportPage(header, statements, Findings{}, {std::nullopt, {}}), "\"comments\":"), c.data);
    }
}

TEST(ReportPage, EachTablesColumnsAsTheCatalogueGivesThemOrWhyThereAreNone)
{
    // Tables by place: the link table, note, order, parcel, tag.
    const ReportStatements statements = statementsOf(fixtureText("worked-example.txt"));
    ReportHeader header;
    header.alias = "SALESDB";
    header.owner = "sa";
    const auto column = [](std::string name, std::string type, std::int32_t dataType, std::optional<std::int32_t> size,
                           std::optional<std::int32_t> digits, CatalogueColumn::Nullable nullable) {
        return CatalogueColumn{std::move(name), std::move(type), dataType, size, digits, nullable, 0};
    };
    using N = CatalogueColumn::Nullable;
    constexpr std::int32_t integer = 4, numeric = 2, smallint = 5; // SQL_INTEGER, SQL_NUMERIC, SQL_SMALLINT
    CatalogueColumns read;
    read.state = CatalogueColumns::State::Read;
    // As Oracle's catalogue names them; a link table with the others' "table_";
    // SQLite's INTEGER with its DECIMAL_DIGITS of 10, which are no scale.
    read.tables = {
        {"TABLE_ORDER",
         "SA",
         {column("OBJID", "NUMBER", numeric, 10, 0, N::No), column("TOTAL", "NUMBER", numeric, 12, 2, N::Yes)}},
        {"table_note",
         "",
         {column("objid", "INTEGER", integer, 10, 10, N::No), column("note_lowid", "INTEGER", integer, 10, 10, N::Yes),
          column("note_type", "SMALLINT", smallint, std::nullopt, std::nullopt, N::Unknown)}},
        {"table_mtm_tag3_order7",
         "",
         {column("order2tag", "INTEGER", integer, 10, 0, N::Yes),
          column("tag2order", "INTEGER", integer, 10, 0, N::Yes)}},
        {"table_unwritten", "", {column("objid", "INTEGER", integer, 10, 0, N::No)}},
    };
    read.notGiven = {"table_parcel"};
    read.index();
    std::string page = reportPage(header, statements, Findings{}, {std::nullopt, {}}, &read);
    EXPECT_EQ(
        dataList(page, "\"columns\":"),
        "\"columns\":[\n"
        "[0,[\"order2tag\",\"INTEGER\",10,1],[\"tag2order\",\"INTEGER\",10,1]],\n"
        "[1,[\"objid\",\"INTEGER\",10,0],[\"note_lowid\",\"INTEGER\",10,1],[\"note_type\",\"SMALLINT\",null,null]],\n"
        "[2,[\"OBJID\",\"NUMBER\",10,0],[\"TOTAL\",\"NUMBER\",12,1,2]]\n]");
    EXPECT_NE(page.find("\n],\"catalogue\":{\"state\":\"read\",\"reason\":\"\",\"notGiven\":[3]}\n"),
              std::string::npos);

    const CatalogueColumns notRead;
    CatalogueColumns unavailable;
    unavailable.state = CatalogueColumns::State::Unavailable;
    unavailable.unavailable = "The driver does not offer SQLColumns";
    const struct {
        const CatalogueColumns* columns;
        std::string catalogue;
    } cases[] = {
        {&unavailable, R"("state":"unavailable","reason":"The driver does not offer SQLColumns","notGiven":[])"},
        {nullptr, R"("state":"not read","reason":"","notGiven":[])"},
        {&notRead, R"("state":"not read","reason":"","notGiven":[])"},
    };
    for (const auto& c : cases) {
        page = reportPage(header, statements, Findings{}, {std::nullopt, {}}, c.columns);
        EXPECT_NE(page.find("\"columns\":[\n],\"catalogue\":{" + c.catalogue + "}\n"), std::string::npos)
            << c.catalogue;
    }
}

TEST(ReportPage, OnePageWithItsDataEscapedAndNoNetwork)
{
    const std::string hostile = "</script><img src=x onerror=alert(1)>";
    const ReportStatements statements = statementsOf("CREATE REL " + hostile + "\r\nCHI A.o.table_" + hostile +
                                                     "\r\nPAR A.o.table_case\r\n(objid = x);\r\n\r\n");
    Findings findings;
    findings.missingTables.rows.push_back(hostile + ": child table_" + hostile);
    ReportHeader header{reportTime(std::chrono::system_clock::time_point{}),
                        "CRM & co",
                        "MS SQL",
                        "o",
                        "A",
                        "C:\\out <1>.txt",
                        true,
                        1,
                        0,
                        nullptr};
    StatementChanges changes;
    changes.relationshipsAdded = {hostile};
    const std::string page = reportPage(header, statements, findings, {changes, {}});

    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "script-src 'unsafe-inline' 'wasm-unsafe-eval';"),
              std::string::npos);
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const auto start = page.find(open);
    ASSERT_NE(start, std::string::npos);
    const auto end = page.find("</script>", start);
    // A statement a line: without the line breaks, the data as one text.
    std::string data = page.substr(start + open.size(), end - start - open.size());
    std::erase(data, '\n');
    EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("when":"1970-01-01T00:00:00Z")"), std::string::npos);
    EXPECT_NE(data.find(R"("dataSource":"CRM \u0026 co")"), std::string::npos);
    EXPECT_NE(data.find(R"("importFile":"C:\\out \u003c1\u003e.txt")"), std::string::npos);
    EXPECT_NE(data.find(R"("relationshipsAdded":["\u003c/script\u003e)"), std::string::npos);
    EXPECT_NE(data.find(R"("joins":[[0,1,"x","\u003c/script\u003e)"), std::string::npos);
    EXPECT_EQ(page.find(hostile), std::string::npos) << "the name only as escaped data";
    // The data, then Graphviz, then the page's script, each once.
    EXPECT_NE(page.find("Viz.js 3.", end), std::string::npos);
    EXPECT_EQ(page.find(open, end), std::string::npos);
    for (const char* marker : {"@STYLE@", "@DATA@", "@VIZ@", "@SCRIPT@"})
        EXPECT_EQ(page.find(marker), std::string::npos) << marker;
}

TEST(ReportPage, WithoutAPreviousFileTheChangesSayWhyNoneAreShown)
{
    const std::string page =
        reportPage({}, ReportStatements{}, Findings{}, {std::nullopt, "The previous file is not an import file"});
    EXPECT_NE(page.find(R"("changes":{"note":"The previous file is not an import file"})"), std::string::npos);
    EXPECT_NE(page.find("\n,\"tables\":[\n],\"otherNames\":[\n],\"joins\":[\n],\"comments\":[\n],\"primaryKeys\":[\n]"
                        ",\"columns\":[\n],\"catalogue\":{\"state\":\"not read\",\"reason\":\"\",\"notGiven\":[]}\n"
                        ",\"findings\":"),
              std::string::npos);
}

} // namespace
