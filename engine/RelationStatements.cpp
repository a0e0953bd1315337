#include "RelationStatements.h"

#include "AsciiCase.h"
#include "Dictionary.h"
#include "Findings.h"
#include "ParentForm.h"
#include "RelationKind.h"
#include "RunStopped.h"
#include "StatementWriter.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

class Pass {
public:
    Pass(const Dictionary& dictionary, std::string_view tableList, StatementWriter& writer, ParentForm* form,
         Findings& findings, NamedTables& namedTables)
        : dictionary_(dictionary),
          tableListUpper_(asciiUpper(tableList)),
          writer_(writer),
          form_(form),
          findings_(findings),
          namedTables_(namedTables)
    {
        // A candidate begins with "mtm_", so without a "|" in it it can only
        // be found inside a listed name that holds "MTM_": search those only.
        std::string_view rest = tableListUpper_;
        while (!rest.empty()) {
            const auto end = std::min(rest.find('|'), rest.size());
            if (rest.substr(0, end).find("MTM_") != std::string_view::npos)
                mtmTables_.append(rest.substr(0, end)).append("|");
            listedTables_.insert(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }

    void run()
    {
        const auto& types = dictionary_.tableTypes();
        for (std::size_t i = 0; i < types.size(); ++i) {
            pump();
            const auto& type = types[i];
            current_ = dictionary_.text(type.name);
            currentTable_ = "table_" + std::string(current_);
            currentListed_ = typeTableListed(type.name);
            for (auto [place, last] = dictionary_.relationsOf(type.typeId); place < last; ++place) {
                pump();
                write(dictionary_.relationInTypeOrder(place));
            }
            if (form_)
                form_->progressBar("ProgressBar3").setValue(static_cast<int>(2 * i));
        }
        noteRepeatedNames();
    }

private:
    void pump()
    {
        if (form_ && !form_->pumpEvents())
            throw RunStopped();
    }

    // A table a statement names, and whether the table list holds it.
    struct End {
        std::string_view table;
        bool listed;
    };

    void write(const Dictionary::Relation& r)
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
                writer_.focusRelation(relName, child.table, parent.table, dictionary_.text(columns.relPhyName),
                                      r.typeId, dictionary_.text(columns.focusFldname));
            } else
                writer_.simpleRelation(relName, child.table, parent.table,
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
    void noteMissing(std::string_view relation, std::string_view inverse,
                     std::initializer_list<std::pair<const char*, End>> ends)
    {
        if (std::ranges::all_of(ends, [](const auto& e) { return e.second.listed; }))
            return;
        findings_.note(findings_.missingTables, [&] {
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

    // The physical table of a dictionary name ("table_" + name), and whether
    // it is an entry of the table list (upper-cased and whole); noted among
    // the tables the statements name.
    struct TypeTable {
        std::string physical;
        bool listed = false;
    };
    const TypeTable& typeTable(Dictionary::Name name)
    {
        std::uint32_t& place = typeTablePlaces_[name];
        if (place != 0)
            return typeTables_[place - 1];
        TypeTable table{"table_" + std::string(dictionary_.text(name))};
        std::string named = asciiUpper(table.physical);
        table.listed = listedTables_.contains(named);
        noteNamed(named);
        typeTables_.push_back(std::move(table));
        place = static_cast<std::uint32_t>(typeTables_.size());
        return typeTables_.back();
    }
    bool typeTableListed(Dictionary::Name name) { return typeTable(name).listed; }

    void written(Dictionary::Name relName) { ++timesWritten_[relName]; }
    void noteNamed(const std::string& upperCased)
    {
        if (const auto listed = namedTables_.find(upperCased); listed != namedTables_.end())
            listed->second = true;
    }

    void noteRepeatedNames()
    {
        std::vector<std::pair<std::string_view, std::uint32_t>> repeated;
        for (Dictionary::Name name = 0; name < timesWritten_.size(); ++name)
            if (timesWritten_[name] > 1)
                repeated.emplace_back(dictionary_.text(name), timesWritten_[name]);
        std::ranges::sort(repeated);
        for (const auto& [name, times] : repeated)
            findings_.note(findings_.repeatedNames,
                           [&] { return std::string(name) + ": " + std::to_string(times) + " times"; });
    }

    // A pair of statements through the many-to-many table, written once
    // from the side the name map lists first.
    void manyToMany(const Dictionary::Relation& r)
    {
        if (mtmDone_[r.relName])
            return;
        const auto relName = dictionary_.text(r.relName);
        const auto invRelName = dictionary_.text(r.invRelName);
        const auto target = dictionary_.text(r.targetName);
        const auto inverse = dictionary_.lastSpecRelId(r.invRelName);
        const std::string inverseSpecRelId = inverse ? std::to_string(*inverse) : std::string();
        const std::string specRelId = std::to_string(r.specRelId);

        std::string table = "mtm_" + std::string(current_) + specRelId + "_" + std::string(target) + inverseSpecRelId;
        if (!listed(asciiUpper(table))) {
            std::string second =
                "mtm_" + std::string(target) + inverseSpecRelId + "_" + std::string(current_) + specRelId;
            if (!listed(asciiUpper(second)))
                findings_.note(findings_.unmatchedLinkTables, [&] {
                    return std::string(relName) + " / " + std::string(invRelName) + ": neither " + table + " nor " +
                           second;
                });
            table = std::move(second);
        }
        if (!inverse)
            findings_.note(findings_.missingInverses, [&] {
                return std::string(relName) + " (type_id " + std::to_string(r.typeId) + "): no relation is named '" +
                       std::string(invRelName) + "'";
            });
        const std::string targetTable = "table_" + std::string(target);
        noteMissing(
            relName, invRelName,
            {{"parent", {currentTable_, currentListed_}}, {"parent", {targetTable, typeTableListed(r.targetName)}}});
        // The catalogue may list the link table with or without the prefix.
        noteNamed(asciiUpper("table_" + table));
        noteNamed(asciiUpper(table));

        mtmDone_[r.relName] = true;
        writer_.simpleRelation(relName, table, currentTable_, relName);
        written(r.relName);
        mtmDone_[r.invRelName] = true;
        writer_.simpleRelation(invRelName, table, targetTable, invRelName);
        written(r.invRelName);
    }

    // Whether the upper-cased table list holds the text anywhere.
    bool listed(const std::string& wanted) const
    {
        const std::string& list = wanted.find('|') == std::string::npos ? mtmTables_ : tableListUpper_;
        const std::boyer_moore_horspool_searcher searcher(wanted.begin(), wanted.end());
        return std::search(list.begin(), list.end(), searcher) != list.end();
    }

    const Dictionary& dictionary_;
    const std::string tableListUpper_;
    std::string mtmTables_;
    StatementWriter& writer_;
    ParentForm* form_;
    Findings& findings_;
    NamedTables& namedTables_;
    std::unordered_set<std::string_view> listedTables_;
    // By name number: 1 + its place in typeTables_, or 0; how often it is
    // written as a relation's name; whether its many-to-many pair is written.
    std::vector<std::uint32_t> typeTablePlaces_ = std::vector<std::uint32_t>(dictionary_.nameCount());
    std::vector<TypeTable> typeTables_;
    std::vector<std::uint32_t> timesWritten_ = std::vector<std::uint32_t>(dictionary_.nameCount());
    std::vector<bool> mtmDone_ = std::vector<bool>(dictionary_.nameCount());
    std::string_view current_;
    std::string currentTable_;
    bool currentListed_ = false;
};

} // namespace

void writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, StatementWriter& writer,
                             ParentForm* form, Findings& findings, NamedTables& namedTables)
{
    Pass(dictionary, strTableList, writer, form, findings, namedTables).run();

    // Rows the pass never reaches, or reaches without writing.
    std::vector<std::int32_t> mapped;
    mapped.reserve(dictionary.tableTypes().size());
    for (const auto& type : dictionary.tableTypes())
        mapped.push_back(type.typeId);
    std::ranges::sort(mapped);
    for (std::uint32_t position = 0; position < dictionary.relationCount(); ++position) {
        const auto& r = dictionary.relation(position);
        const auto row = [&] {
            return "type_id " + std::to_string(r.typeId) + " rel_name '" + std::string(dictionary.text(r.relName)) +
                   "'";
        };
        if (!std::ranges::binary_search(mapped, r.typeId))
            findings.note(findings.unmappedRows, row);
        if (r.relType < 0 || r.relType > 5)
            findings.note(findings.unknownKinds, [&] { return row() + ": rel_type " + std::to_string(r.relType); });
    }
}
