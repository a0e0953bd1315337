#include "ReportPage.h"

#include "AsciiCase.h"
#include "COrder.h"
#include "CatalogueColumns.h"
#include "ExtractionRun.h"
#include "ReportAssets.h"
#include "ReportJson.h"
#include "StatementGrammar.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

template <typename Integer>
void appendNumber(std::string& out, Integer value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void number(std::string& out, std::string_view name, std::size_t value)
{
    key(out, name);
    appendNumber(out, value);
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

void findingKind(std::string& out, const Findings::Kind& kind)
{
    out += '{';
    text(out, "heading", kind.heading);
    key(out, "information");
    out += kind.information ? "true," : "false,";
    list(out, "rows", kind.rows);
    closeObject(out, '}');
    out += ',';
}

bool isTypeId(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The relations that state each join (the same child, parent and join
// text), the joins in the order their first relation was written.
struct Joins {
    std::vector<std::uint32_t> first; // by join: its first relation
    std::vector<std::uint32_t> next;  // by relation: the next one of its join, or `none`
    static constexpr std::uint32_t none = ~0u;
};

Joins joinsOf(const ReportStatements& statements)
{
    struct Key {
        std::uint32_t child;
        std::uint32_t parent;
        std::string_view join;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return std::hash<std::string_view>{}(k.join) ^ (std::size_t{k.child} * 0x9e3779b97f4a7c15u) ^
                   (std::size_t{k.parent} * 0xc2b2ae3d27d4eb4fu);
        }
    };
    const auto& relations = statements.relations();
    Joins joins;
    joins.next.assign(relations.size(), Joins::none);
    std::vector<std::uint32_t> last; // by join: its last relation so far
    std::unordered_map<Key, std::uint32_t, KeyHash> byKey;
    byKey.reserve(relations.size());
    for (std::uint32_t i = 0; i < relations.size(); ++i) {
        const auto& r = relations[i];
        const auto [found, added] =
            byKey.try_emplace({r.child, r.parent, statements.text(r.join)}, static_cast<std::uint32_t>(last.size()));
        if (added) {
            joins.first.push_back(i);
            last.push_back(i);
        } else {
            joins.next[std::exchange(last[found->second], i)] = i;
        }
    }
    return joins;
}

// A join as the page reads it: for "(objid = COLUMN);" the place among the
// join's relation names of the one that is the column, or the column; for a
// focus join, "(objid = COLUMN,\nTYPE = TYPE_COLUMN);", [COLUMN, TYPE,
// TYPE_COLUMN]; any other form as {"text":...}.
void appendJoin(std::string& out, std::string_view join, const std::vector<std::string_view>& names)
{
    using namespace StatementGrammar;
    const auto lineEnd = join.find('\n');
    if (join.starts_with(joinOpen) && join.ends_with(joinClose)) {
        if (lineEnd == std::string_view::npos) {
            const auto column = join.substr(joinOpen.size(), join.size() - joinOpen.size() - joinClose.size());
            if (const auto named = std::ranges::find(names, column); named != names.end())
                appendNumber(out, static_cast<std::size_t>(named - names.begin()));
            else
                appendJsonString(out, column);
            return;
        }
        const auto first = join.substr(0, lineEnd), second = join.substr(lineEnd + 1);
        const auto equals = second.find(typeEquals);
        if (first.ends_with(focusJoinBreak) && second.find('\n') == std::string_view::npos &&
            equals != std::string_view::npos && isTypeId(second.substr(0, equals))) {
            const auto typeColumn = equals + typeEquals.size();
            out += '[';
            appendJsonString(out,
                             first.substr(joinOpen.size(), first.size() - joinOpen.size() - focusJoinBreak.size()));
            out += ',';
            appendJsonString(out, second.substr(0, equals));
            out += ',';
            appendJsonString(out, second.substr(typeColumn, second.size() - typeColumn - joinClose.size()));
            out += ']';
            return;
        }
    }
    out += "{\"text\":";
    appendJsonString(out, join);
    out += '}';
}

// A table's name as the catalogue lists it, compared as the report's
// tables are: ASCII letters in upper case, and a link table's "table_mtm_"
// as "mtm_".
std::string catalogueKey(std::string_view name)
{
    std::string key = asciiUpper(name);
    constexpr std::string_view listedLinkTable = "TABLE_MTM_";
    if (key.starts_with(listedLinkTable))
        key.erase(0, listedLinkTable.size() - std::string_view("MTM_").size());
    return key;
}

// The report's tables by the names the catalogue lists them by: the last
// part of each name the statements wrote a table in.
class CataloguePlaces {
public:
    CataloguePlaces(const ReportHeader& header, const ReportStatements& statements,
                    const std::vector<std::uint32_t>& place)
    {
        const std::string prefix = header.alias + "." + header.owner + ".";
        const auto lastPart = [&](std::string_view name) {
            return name.starts_with(prefix) ? name.substr(prefix.size()) : name.substr(name.rfind('.') + 1);
        };
        const auto& tables = statements.tables();
        for (std::uint32_t t = 0; t < tables.size(); ++t)
            byKey_.try_emplace(catalogueKey(lastPart(tables[t])), place[t]);
        for (const auto& form : statements.otherForms())
            byKey_.try_emplace(catalogueKey(lastPart(form.name)), place[form.table]);
    }
    // The place of the table the catalogue lists as `name`, if the report has it.
    std::optional<std::uint32_t> find(std::string_view name) const
    {
        const auto found = byKey_.find(catalogueKey(name));
        return found == byKey_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::unordered_map<std::string, std::uint32_t> byKey_;
};

// The catalogue's columns of each table of the report, by the table's place.
std::vector<const TableColumns*> columnsByPlace(const CataloguePlaces& places, std::size_t tables,
                                                const CatalogueColumns& columns)
{
    std::vector<const TableColumns*> byPlace(tables, nullptr);
    for (const TableColumns& table : columns.tables) {
        const auto p = places.find(table.table);
        if (!p)
            continue;
        // A link table listed in both forms: its columns are the mtm_ one's.
        const TableColumns*& kept = byPlace[*p];
        if (!kept || catalogueKey(kept->table) != asciiUpper(kept->table))
            kept = &table;
    }
    return byPlace;
}

void appendColumn(std::string& out, const CatalogueColumn& column)
{
    out += '[';
    appendJsonString(out, column.name);
    out += ',';
    appendJsonString(out, column.typeName);
    out += ',';
    if (column.size)
        appendNumber(out, *column.size);
    else
        out += "null";
    out += column.nullable == CatalogueColumn::Nullable::Yes  ? ",1"
           : column.nullable == CatalogueColumn::Nullable::No ? ",0"
                                                              : ",null";
    if (const auto scale = column.scale(); scale && *scale != 0) {
        out += ',';
        appendNumber(out, *scale);
    }
    out += ']';
}

// The run's data, a join a line. Tables are sorted by name and named by
// their place in that order; joins and primary keys keep the file's order.
void writeData(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
               const ReportChanges& changes, const CatalogueColumns* columns, const PageLines& line)
{
    const auto& tables = statements.tables();
    std::vector<std::uint32_t> order(tables.size());
    std::iota(order.begin(), order.end(), 0u);
    std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) { return tables[a] < tables[b]; });
    std::vector<std::uint32_t> place(tables.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        place[order[i]] = i;

    std::string out = "{\"header\":{";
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
    line(out);

    // Each list: its opening, then an item a line, each but the last
    // followed by a comma.
    const auto items = [&](std::string_view opening, std::size_t count, const auto& item) {
        line(opening);
        for (std::size_t i = 0; i < count; ++i) {
            out.clear();
            item(i);
            if (i + 1 < count)
                out += ',';
            line(out);
        }
    };
    items(",\"tables\":[", order.size(), [&](std::size_t i) { appendJsonString(out, tables[order[i]]); });
    const auto& forms = statements.otherForms();
    items("],\"otherNames\":[", forms.size(), [&](std::size_t i) {
        out += '[';
        appendNumber(out, place[forms[i].table]);
        out += ',';
        appendJsonString(out, forms[i].name);
        out += ']';
    });
    // [child, parent, join, relation names...]
    const auto& relations = statements.relations();
    const Joins joins = joinsOf(statements);
    std::vector<std::string_view> names;
    // The comments of a join's relations: one for the join when each of them
    // has the same, else one a relation that has one.
    constexpr std::size_t all = ~std::size_t{0};
    struct Comment {
        std::size_t join;
        std::size_t relation; // its place among the join's names; `all`: every one
        std::string_view text;
    };
    std::vector<Comment> comments;
    const auto noteComments = [&](std::size_t j) {
        const auto commentOf = [&](std::string_view name) {
            const auto found = header.comments->find(name);
            return found == header.comments->end() ? std::string_view() : std::string_view(found->second);
        };
        const std::string_view first = commentOf(names.front());
        if (!first.empty() && std::ranges::all_of(names, [&](std::string_view n) { return commentOf(n) == first; })) {
            comments.push_back({j, all, first});
            return;
        }
        for (std::size_t k = 0; k < names.size(); ++k)
            if (const std::string_view text = commentOf(names[k]); !text.empty())
                comments.push_back({j, k, text});
    };
    items("],\"joins\":[", joins.first.size(), [&](std::size_t j) {
        const auto& r = relations[joins.first[j]];
        names.clear();
        for (auto i = joins.first[j]; i != Joins::none; i = joins.next[i])
            names.push_back(statements.text(relations[i].name));
        out += '[';
        appendNumber(out, place[r.child]);
        out += ',';
        appendNumber(out, place[r.parent]);
        out += ',';
        appendJoin(out, statements.text(r.join), names);
        for (const std::string_view name : names) {
            out += ',';
            appendJsonString(out, name);
        }
        out += ']';
        if (header.comments && !header.comments->empty())
            noteComments(j);
    });
    // [join, comment] or [join, the relation's place among its names, comment]
    items("],\"comments\":[", comments.size(), [&](std::size_t i) {
        out += '[';
        appendNumber(out, comments[i].join);
        out += ',';
        if (comments[i].relation != all) {
            appendNumber(out, comments[i].relation);
            out += ',';
        }
        appendJsonString(out, comments[i].text);
        out += ']';
    });
    const auto& keys = statements.primaryKeys();
    items("],\"primaryKeys\":[", keys.size(), [&](std::size_t i) {
        out += '[';
        appendNumber(out, place[keys[i].table]);
        out += ',';
        appendJsonString(out, statements.text(keys[i].columns));
        out += ']';
    });

    // [table, [name, type name, size, nullable (1, 0, null: unknown)(, scale)]...]
    const bool read = columns && columns->state == CatalogueColumns::State::Read;
    std::optional<CataloguePlaces> places;
    if (read)
        places.emplace(header, statements, place);
    const std::vector<const TableColumns*> byPlace =
        read ? columnsByPlace(*places, tables.size(), *columns) : std::vector<const TableColumns*>();
    std::vector<std::uint32_t> withColumns;
    for (std::uint32_t p = 0; p < byPlace.size(); ++p)
        if (byPlace[p])
            withColumns.push_back(p);
    items("],\"columns\":[", withColumns.size(), [&](std::size_t i) {
        out += '[';
        appendNumber(out, withColumns[i]);
        for (const CatalogueColumn& column : byPlace[withColumns[i]]->columns) {
            out += ',';
            appendColumn(out, column);
        }
        out += ']';
    });
    // Whether they were read, why not, and the listed tables the catalogue gave none for.
    out = "],\"catalogue\":{";
    const bool unavailable = columns && columns->state == CatalogueColumns::State::Unavailable;
    text(out, "state", read ? "read" : unavailable ? "unavailable" : "not read");
    text(out, "reason", unavailable ? std::string_view(columns->unavailable) : std::string_view());
    key(out, "notGiven");
    out += '[';
    if (read) {
        std::vector<std::uint32_t> notGiven;
        for (const std::string& table : columns->notGiven)
            if (const auto p = places->find(table))
                notGiven.push_back(*p);
        std::ranges::sort(notGiven);
        for (const std::uint32_t p : notGiven) {
            appendNumber(out, p);
            out += ',';
        }
    }
    closeObject(out, ']');
    out += '}';
    line(out);

    out = ",\"findings\":[";
    for (const Findings::Kind* kind : findings.kinds())
        findingKind(out, *kind);
    closeObject(out, ']');
    line(out);

    out = ",\"changes\":{";
    if (const auto& c = changes.changes) {
        list(out, "relationshipsAdded", c->relationshipsAdded);
        list(out, "relationshipsRemoved", c->relationshipsRemoved);
        list(out, "primaryKeysAdded", c->primaryKeysAdded);
        list(out, "primaryKeysRemoved", c->primaryKeysRemoved);
    }
    text(out, "note", changes.note);
    closeObject(out, '}');
    out += '}';
    line(out);
}

// Hands `text` on a line at a time; what follows its last line break stays
// in `open`, the line still being made.
void lines(std::string_view text, std::string& open, const PageLines& line)
{
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        if (open.empty()) {
            line(text.substr(0, end));
        } else {
            open.append(text.substr(0, end));
            line(open);
            open.clear();
        }
        text.remove_prefix(end + 1);
    }
    open.append(text);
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

void writeReportPage(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                     const ReportChanges& changes, const PageLines& line, const CatalogueColumns* columns)
{
    // The template's markers, in the order they appear.
    static constexpr std::string_view markers[] = {"@STYLE@", "@DATA@", "@VIZ@", "@SCRIPT@"};
    const std::string_view page = ReportAssets::pageTemplate();
    std::string open; // the line being made across the template and its parts
    std::size_t from = 0;
    for (const std::string_view marker : markers) {
        const std::size_t at = page.find(marker, from);
        lines(page.substr(from, at - from), open, line);
        if (marker == markers[1]) {
            // The data starts and ends a line of its own.
            line(open);
            open.clear();
            writeData(header, statements, findings, changes, columns, line);
        } else {
            lines(marker == markers[0]   ? ReportAssets::pageStyle()
                  : marker == markers[2] ? ReportAssets::vizScript()
                                         : ReportAssets::pageScript(),
                  open, line);
        }
        from = at + marker.size();
    }
    lines(page.substr(from), open, line);
    if (!open.empty())
        line(open);
}

std::string reportPage(const ReportHeader& header, const ReportStatements& statements, const Findings& findings,
                       const ReportChanges& changes, const CatalogueColumns* columns)
{
    std::string page;
    writeReportPage(
        header, statements, findings, changes,
        [&page](std::string_view line) {
            page.append(line);
            page += '\n';
        },
        columns);
    return page;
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
    header.comments = &outcome.comments;
    return header;
}
