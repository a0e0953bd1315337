#include "RelationChunk.h"

#include "AsciiCase.h"
#include "RelationKind.h"
#include "StatementWriter.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

RelationContext::RelationContext(const Dictionary& read, std::string_view tableList, const NamedTables& listed,
                                 std::string_view dbAlias, std::string_view tableOwner, bool rowsListed)
    : dictionary(read),
      namedTables(listed),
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
        currentTable_ = "table_" + std::string(current_);
        currentListed_ = typeTable(type.name).listed;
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
        if (r.focus != 0) {
            const auto& columns = dictionary_.focusColumns(r);
            writer_->focusRelation(relName, child.table, parent.table, dictionary_.text(columns.relPhyName), r.typeId,
                                   dictionary_.text(columns.focusFldname));
        } else
            writer_->simpleRelation(relName, child.table, parent.table,
                                    toChild ? dictionary_.text(r.invRelName) : relName);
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

const ChunkWriter::TypeTable& ChunkWriter::typeTable(Dictionary::Name name)
{
    // Noted among the tables named once for all the runs this writer writes.
    const auto known = typeTables_.find(name);
    if (known != typeTables_.end())
        return known->second;
    TypeTable table{"table_" + std::string(dictionary_.text(name))};
    const std::string named = asciiUpper(table.physical);
    table.listed = context_.listedTables.contains(named);
    noteNamed(named);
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
                return std::string(relName) + " / " + std::string(invRelName) + ": neither " + table + " nor " +
                       second;
            });
        table = std::move(second);
    }
    if (!inverse)
        findings.note(findings.missingInverses, [&] {
            return std::string(relName) + " (type_id " + std::to_string(r.typeId) + "): no relation is named '" +
                   std::string(invRelName) + "'";
        });
    const std::string targetTable = "table_" + std::string(target);
    noteMissing(relName, invRelName,
                {{"parent", {currentTable_, currentListed_}}, {"parent", {targetTable, typeTable(r.targetName).listed}}});
    // The catalogue may list the link table with or without the prefix.
    noteNamed(asciiUpper("table_" + table));
    noteNamed(asciiUpper(table));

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
