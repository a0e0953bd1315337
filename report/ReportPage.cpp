#include "ReportPage.h"

#include "COrder.h"
#include "ExtractionRun.h"
#include "ReportAssets.h"
#include "ReportJson.h"

#include <algorithm>
#include <ctime>
#include <numeric>
#include <string_view>

namespace {

void key(std::string& out, std::string_view name)
{
    out += '"';
    out += name;
    out += "\":";
}

void text(std::string& out, std::string_view name, std::string_view value)
{
    key(out, name);
    appendJsonString(out, value);
    out += ',';
}

void number(std::string& out, std::string_view name, std::size_t value)
{
    key(out, name);
    out += std::to_string(value);
    out += ',';
}

void closeObject(std::string& out, char close)
{
    if (out.back() == ',')
        out.back() = close;
    else
        out += close;
}

void list(std::string& out, std::string_view name, const std::vector<std::string>& values)
{
    key(out, name);
    out += '[';
    for (const std::string& value : values) {
        appendJsonString(out, value);
        out += ',';
    }
    closeObject(out, ']');
    out += ',';
}

void findingKind(std::string& out, const Findings::Kind& kind, bool information)
{
    out += '{';
    text(out, "heading", kind.heading);
    key(out, "information");
    out += information ? "true," : "false,";
    list(out, "rows", kind.rows);
    closeObject(out, '}');
    out += ',';
}

// The run's data. Tables are sorted by name and named by their place in that
// order; relations and primary keys keep the file's order.
std::string reportData(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                       const ReportChanges& changes)
{
    const auto& tables = statements.tables();
    std::vector<std::uint32_t> order(tables.size());
    std::iota(order.begin(), order.end(), 0u);
    std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) { return tables[a] < tables[b]; });
    std::vector<std::uint32_t> place(tables.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        place[order[i]] = i;

    std::string out;
    std::size_t size = 512;
    for (const auto& t : tables)
        size += t.size() + 4;
    for (const auto& r : statements.relations())
        size += r.name.size() + r.join.size() + 24;
    out.reserve(size + statements.primaryKeys().size() * 24);

    out += "{\"header\":{";
    text(out, "when", header.when);
    text(out, "dataSource", header.dataSource);
    text(out, "databaseType", header.databaseType);
    text(out, "owner", header.owner);
    text(out, "alias", header.alias);
    text(out, "importFile", header.importFile);
    key(out, "written");
    out += header.written ? "true," : "false,";
    number(out, "relationshipStatements", header.relationshipStatements);
    number(out, "primaryKeyStatements", header.primaryKeyStatements);
    number(out, "tables", tables.size());
    closeObject(out, '}');

    out += ",\"tables\":[";
    for (const std::uint32_t t : order) {
        appendJsonString(out, tables[t]);
        out += ',';
    }
    closeObject(out, ']');

    out += ",\"relations\":[";
    for (const auto& r : statements.relations()) {
        out += '[';
        appendJsonString(out, r.name);
        out += ',' + std::to_string(place[r.child]) + ',' + std::to_string(place[r.parent]) + ',';
        appendJsonString(out, r.join);
        out += "],";
    }
    closeObject(out, ']');

    out += ",\"primaryKeys\":[";
    for (const auto& k : statements.primaryKeys()) {
        out += '[' + std::to_string(place[k.table]) + ',';
        appendJsonString(out, k.columns);
        out += "],";
    }
    closeObject(out, ']');

    out += ",\"findings\":[";
    for (const Findings::Kind* kind : findings.kinds())
        findingKind(out, *kind, false);
    findingKind(out, findings.unrelatedPrimaryKeys, true);
    closeObject(out, ']');

    out += ",\"changes\":{";
    if (const auto& c = changes.changes) {
        list(out, "relationshipsAdded", c->relationshipsAdded);
        list(out, "relationshipsRemoved", c->relationshipsRemoved);
        list(out, "primaryKeysAdded", c->primaryKeysAdded);
        list(out, "primaryKeysRemoved", c->primaryKeysRemoved);
    }
    text(out, "note", changes.note);
    closeObject(out, '}');
    out += '}';
    return out;
}

} // namespace

std::string reportTime(std::chrono::system_clock::time_point moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    char text[32] = {};
    if (const std::tm* utc = std::gmtime(&seconds))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

std::string reportPage(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                       const ReportChanges& changes)
{
    // The template's markers, in the order they appear.
    static constexpr std::string_view markers[] = {"@STYLE@", "@DATA@", "@VIZ@", "@SCRIPT@"};
    const std::string data = reportData(header, statements, findings, changes);
    const std::string_view page = ReportAssets::pageTemplate();
    std::string out;
    out.reserve(page.size() + data.size() + ReportAssets::vizScript().size() + ReportAssets::pageScript().size() +
                ReportAssets::pageStyle().size());
    std::size_t from = 0;
    for (const std::string_view marker : markers) {
        const std::size_t at = page.find(marker, from);
        out.append(page.substr(from, at - from));
        if (marker == markers[0])
            out.append(ReportAssets::pageStyle());
        else if (marker == markers[1])
            out.append(data);
        else if (marker == markers[2])
            out.append(ReportAssets::vizScript());
        else
            out.append(ReportAssets::pageScript());
        from = at + marker.size();
    }
    out.append(page.substr(from));
    return out;
}

ReportHeader reportHeader(const COrder& order, const ExtractionOutcome& outcome, bool written,
                          std::chrono::system_clock::time_point when)
{
    ReportHeader header;
    header.when = reportTime(when);
    header.dataSource = order.dataSource();
    header.databaseType = order.databaseType();
    header.owner = order.strOwner();
    header.alias = order.DBAlias();
    header.importFile = outcome.path;
    header.written = written;
    header.relationshipStatements = outcome.relationshipStatements;
    header.primaryKeyStatements = outcome.primaryKeyStatements;
    return header;
}
