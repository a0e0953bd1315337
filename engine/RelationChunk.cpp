#include "RelationChunk.h"

#include "AsciiCase.h"
#include "CatalogueColumns.h"
#include "RelationKind.h"
#include "StatementWriter.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

RelationContext::RelationContext(const Dictionary& read, std::string_view tableList, const NamedTables& listed,
                                 std::string_view dbAlias, std::string_view tableOwner, bool rowsListed,
                                 const CatalogueColumns* catalogueColumns)
    : dictionary(read),
      namedTables(listed),
      columns(catalogueColumns),
      tableListUpper(asciiUpper(tableList)),
      alias(dbAlias),
      owner(tableOwner),
      findingsListed(rowsListed),
      timesWritten(read.nameCount())
{
    // A candidate begins with "mtm_", so without a "|" in it it can only
    // be found inside a listed name that holds "MTM_": search those only.
    std::string_view rest = tableListUpper;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('|'), rest.size());
        if (rest.substr(0, end).find("MTM_") != std::string_view::npos)
            mtmTables.append(rest.substr(0, end)).append("|");
        listedTables.insert(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    Dictionary::Name last = 0;
    for (const auto& type : read.tableTypes())
        last = std::max(last, type.name);
    typeTables.resize(read.tableTypes().empty() ? 0 : last + std::size_t{1});
    for (const auto& type : read.tableTypes())
        if (TypeTable& table = typeTables[type.name]; table.physical.empty())
            table = typeTable(read.text(type.name));
}

RelationContext::TypeTable RelationContext::typeTable(std::string_view name) const
{
    TypeTable table{"table_" + std::string(name)};
    const std::string upper = asciiUpper(table.physical);
    table.listed = listedTables.contains(upper);
    if (columns)
        table.columns = columns->find(table.physical);
    if (const auto listed = namedTables.find(upper); listed != namedTables.end())
        table.named = &listed->first;
    return table;
}

void ChunkWriter::write(RelationChunk& chunk)
{
    chunk_ = &chunk;
    pair_ = chunk.firstPair;
    chunk.findings.listed = context_.findingsListed;
    StatementWriter writer(chunk.text, context_.alias, context_.owner);
    writer_ = &writer;
    const auto& types = dictionary_.tableTypes();
    for (std::size_t i = chunk.firstType; i < chunk.lastType; ++i) {
        const auto& type = types[i];
        current_ = dictionary_.text(type.name);
        const TypeTable& table = typeTable(type.name);
        currentTable_ = table.physical;
        currentListed_ = table.listed;
        currentColumns_ = table.columns;
        for (auto [place, last] = dictionary_.relationsOf(type.typeId); place < last; ++place)
            write(dictionary_.relationInTypeOrder(place));
    }
    chunk.relationships = writer.relationships();
    writer_ = nullptr;
    chunk_ = nullptr;
}

void ChunkWriter::write(const Dictionary::Relation& r)
{
    const auto relName = dictionary_.text(r.relName);
    switch (r.relType) {
    case relationToChild:
    case relationToParent: {
        const TypeTable& targetTable = typeTable(r.targetName);
        const End target{targetTable.physical, targetTable.listed};
        const End current{currentTable_, currentListed_};
        const bool toChild = r.relType == relationToChild;
        const End child = toChild ? target : current;
        const End parent = toChild ? current : target;
        noteMissing(relName, {}, {{"child", child}, {"parent", parent}});
        written(r.relName);
        const TableColumns* childColumns = toChild ? targetTable.columns : currentColumns_;
        const TableColumns* parentColumns = toChild ? currentColumns_ : targetTable.columns;
        if (r.focus != 0) {
            const auto& columns = dictionary_.focusColumns(r);
            const auto pointer = dictionary_.text(columns.relPhyName);
            const auto type = dictionary_.text(columns.focusFldname);
            checkColumns(relName, child.table, childColumns, {pointer, type}, parent.table, parentColumns);
            writer_->focusRelation(relName, child.table, parent.table, pointer, r.typeId, type);
        } else {
            const auto column = toChild ? dictionary_.text(r.invRelName) : relName;
            checkColumns(relName, child.table, childColumns, {column}, parent.table, parentColumns);
            writer_->simpleRelation(relName, child.table, parent.table, column);
        }
        break;
    }
    case relationManyToMany:
        manyToMany(r);
        break;
    default:
        break;
    }
}

// Notes the tables of a relation (and its inverse, for a pair) that the
// table list does not hold: "<relation>: child table_a, parent table_b".
void ChunkWriter::noteMissing(std::string_view relation, std::string_view inverse,
                              std::initializer_list<std::pair<const char*, End>> ends)
{
    if (std::ranges::all_of(ends, [](const auto& e) { return e.second.listed; }))
        return;
    Findings& findings = chunk_->findings;
    findings.note(findings.missingTables, [&] {
        std::string row(relation);
        if (!inverse.empty())
            row.append(" / ").append(inverse);
        row += ": ";
        const char* separator = "";
        for (const auto& [role, end] : ends)
            if (!end.listed) {
                row.append(separator).append(role).append(" ").append(end.table);
                separator = ", ";
            }
        return row;
    });
}

void ChunkWriter::checkColumns(std::string_view relation, std::string_view child, const TableColumns* childColumns,
                               std::initializer_list<std::string_view> joinColumns, std::string_view parent,
                               const TableColumns* parentColumns)
{
    Findings& findings = chunk_->findings;
    const CatalogueColumn* objid = parentColumns ? parentColumns->find("objid") : nullptr;
    if (parentColumns && !objid)
        chunk_->parentsWithoutObjid.emplace_back(parent);
    if (!childColumns)
        return;
    std::vector<std::string_view> missing;
    for (const std::string_view column : joinColumns)
        if (!childColumns->find(column))
            missing.push_back(column);
    if (!missing.empty()) {
        findings.note(joinColumns.size() > 1 ? findings.missingFocusColumns : findings.missingJoinColumns, [&] {
            std::string row = std::string(relation) + ": " + std::string(child) + " has no column" +
                              (missing.size() > 1 ? "s " : " ");
            for (std::size_t i = 0; i < missing.size(); ++i)
                row.append(i ? ", " : "").append(missing[i]);
            return row;
        });
    }
    // The pointer holds the parent's objid.
    const CatalogueColumn* pointer = childColumns->find(*joinColumns.begin());
    if (pointer && objid && objid->integer() && !pointer->integer())
        findings.note(findings.nonIntegerJoinColumns, [&] {
            return std::string(relation) + ": " + std::string(child) + "." + pointer->name + " is " +
                   pointer->typeName + ", " + std::string(parent) + "." + objid->name + " " + objid->typeName;
        });
}

const ChunkWriter::TypeTable& ChunkWriter::typeTable(Dictionary::Name name)
{
    // A type's table is noted named once the pass is through.
    if (name < context_.typeTables.size() && !context_.typeTables[name].physical.empty())
        return context_.typeTables[name];
    // Another is noted among the tables named once for all the runs this
    // writer writes.
    const auto known = typeTables_.find(name);
    if (known != typeTables_.end())
        return known->second;
    TypeTable table = context_.typeTable(dictionary_.text(name));
    if (table.named)
        chunk_->named.push_back(table.named);
    return typeTables_.emplace(name, std::move(table)).first->second;
}

void ChunkWriter::written(Dictionary::Name relName)
{
    std::atomic_ref<std::uint32_t>(context_.timesWritten[relName]).fetch_add(1, std::memory_order_relaxed);
}

void ChunkWriter::noteNamed(const std::string& upperCased)
{
    if (const auto listed = context_.namedTables.find(upperCased); listed != context_.namedTables.end())
        chunk_->named.push_back(&listed->first);
}

// A pair of statements through the many-to-many table, written once from
// the side the name map lists first.
void ChunkWriter::manyToMany(const Dictionary::Relation& r)
{
    if (!context_.pairWritten[pair_++])
        return;
    Findings& findings = chunk_->findings;
    const auto relName = dictionary_.text(r.relName);
    const auto invRelName = dictionary_.text(r.invRelName);
    const auto target = dictionary_.text(r.targetName);
    const auto inverse = dictionary_.lastSpecRelId(r.invRelName);
    const std::string inverseSpecRelId = inverse ? std::to_string(*inverse) : std::string();
    const std::string specRelId = std::to_string(r.specRelId);

    std::string table = "mtm_" + std::string(current_) + specRelId + "_" + std::string(target) + inverseSpecRelId;
    if (!listed(asciiUpper(table))) {
        std::string second = "mtm_" + std::string(target) + inverseSpecRelId + "_" + std::string(current_) + specRelId;
        if (!listed(asciiUpper(second)))
            findings.note(findings.unmatchedLinkTables, [&] {
                return std::string(relName) + " / " + std::string(invRelName) + ": neither " + table + " nor " + second;
            });
        table = std::move(second);
    }
    if (!inverse)
        findings.note(findings.missingInverses, [&] {
            return std::string(relName) + " (type_id " + std::to_string(r.typeId) + "): no relation is named '" +
                   std::string(invRelName) + "'";
        });
    const std::string targetTable = "table_" + std::string(target);
    noteMissing(
        relName, invRelName,
        {{"parent", {currentTable_, currentListed_}}, {"parent", {targetTable, typeTable(r.targetName).listed}}});
    // The catalogue may list the link table with or without the prefix.
    noteNamed(asciiUpper("table_" + table));
    noteNamed(asciiUpper(table));

    if (context_.columns) {
        const TableColumns* linkColumns = context_.columns->find(table);
        if (!linkColumns)
            linkColumns = context_.columns->find("table_" + table);
        checkColumns(relName, table, linkColumns, {relName}, currentTable_, currentColumns_);
        checkColumns(invRelName, table, linkColumns, {invRelName}, targetTable, typeTable(r.targetName).columns);
    }

    writer_->simpleRelation(relName, table, currentTable_, relName);
    written(r.relName);
    writer_->simpleRelation(invRelName, table, targetTable, invRelName);
    written(r.invRelName);
}

// Whether the upper-cased table list holds the text anywhere.
bool ChunkWriter::listed(const std::string& wanted) const
{
    const std::string& list = wanted.find('|') == std::string::npos ? context_.mtmTables : context_.tableListUpper;
    const std::boyer_moore_horspool_searcher searcher(wanted.begin(), wanted.end());
    return std::search(list.begin(), list.end(), searcher) != list.end();
}
