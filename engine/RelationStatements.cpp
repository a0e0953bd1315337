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

// Counts how often each name is written without an allocation per name:
// open addressing over the names' hashes.
class NameCounter {
public:
    explicit NameCounter(std::size_t expected) : slots_(std::bit_ceil(std::max<std::size_t>(64, 2 * expected))) { }

    void add(std::string_view name)
    {
        if (2 * (used_ + 1) > slots_.size())
            grow();
        insert(name, 1);
    }

    // The names written more than once, with how often.
    std::vector<std::pair<std::string_view, std::size_t>> repeated() const
    {
        std::vector<std::pair<std::string_view, std::size_t>> result;
        for (const Slot& s : slots_)
            if (s.count > 1)
                result.emplace_back(s.name(), s.count);
        std::ranges::sort(result);
        return result;
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t count = 0;
        std::string_view name() const noexcept { return {data, length}; }
    };

    void insert(std::string_view name, std::uint32_t count)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.count == 0) {
                s = {name.data(), static_cast<std::uint32_t>(name.size()), count};
                ++used_;
                return;
            }
            if (s.name() == name) {
                s.count += count;
                return;
            }
        }
    }

    void grow()
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * slots_.size()));
        used_ = 0;
        for (const Slot& s : old)
            if (s.count > 0)
                insert(s.name(), s.count);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

class Pass {
public:
    Pass(const Dictionary& dictionary, std::string_view tableList, StatementWriter& writer, ParentForm* form,
         Findings& findings, std::unordered_set<std::string>& namedTables)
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
            for (const std::uint32_t position : dictionary_.relationsOf(type.typeId)) {
                pump();
                write(dictionary_.relation(position));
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
            written(relName);
            if ((r.relFlags & focusRelationBit) != 0)
                writer_.focusRelation(relName, child.table, parent.table, dictionary_.text(r.relPhyName), r.typeId,
                                      dictionary_.text(r.focusFldname));
            else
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
        findings_.missingTables.rows.push_back(std::move(row));
    }

    // The physical table of a dictionary name ("table_" + name), and whether
    // it is an entry of the table list (upper-cased and whole); noted among
    // the tables the statements name. Keyed by where the dictionary keeps
    // the name: a target that names a table type shares that type's text.
    struct TypeTable {
        std::string physical;
        bool listed = false;
    };
    const TypeTable& typeTable(Dictionary::Text name)
    {
        const std::uint64_t key = std::uint64_t{name.offset} << 32 | name.length;
        const auto known = typeTables_.find(key);
        if (known != typeTables_.end())
            return known->second;
        TypeTable table{"table_" + std::string(dictionary_.text(name))};
        std::string named = asciiUpper(table.physical);
        table.listed = listedTables_.contains(named);
        namedTables_.insert(std::move(named));
        return typeTables_.emplace(key, std::move(table)).first->second;
    }
    bool typeTableListed(Dictionary::Text name) { return typeTable(name).listed; }

    void written(std::string_view relName) { writtenNames_.add(relName); }

    void noteRepeatedNames()
    {
        for (const auto& [name, times] : writtenNames_.repeated())
            findings_.repeatedNames.rows.push_back(std::string(name) + ": " + std::to_string(times) + " times");
    }

    // A pair of statements through the many-to-many table, written once
    // from the side the name map lists first.
    void manyToMany(const Dictionary::Relation& r)
    {
        const auto relName = dictionary_.text(r.relName);
        if (mtmDone_.contains(relName))
            return;
        const auto invRelName = dictionary_.text(r.invRelName);
        const auto target = dictionary_.text(r.targetName);
        const auto inverse = dictionary_.lastSpecRelId(invRelName);
        const std::string inverseSpecRelId = inverse ? std::to_string(*inverse) : std::string();
        const std::string specRelId = std::to_string(r.specRelId);

        std::string table = "mtm_" + std::string(current_) + specRelId + "_" + std::string(target) + inverseSpecRelId;
        if (!listed(asciiUpper(table))) {
            std::string second =
                "mtm_" + std::string(target) + inverseSpecRelId + "_" + std::string(current_) + specRelId;
            if (!listed(asciiUpper(second)))
                findings_.unmatchedLinkTables.rows.push_back(std::string(relName) + " / " + std::string(invRelName) +
                                                             ": neither " + table + " nor " + second);
            table = std::move(second);
        }
        if (!inverse)
            findings_.missingInverses.rows.push_back(std::string(relName) + " (type_id " + std::to_string(r.typeId) +
                                                     "): no relation is named '" + std::string(invRelName) + "'");
        const std::string targetTable = "table_" + std::string(target);
        noteMissing(
            relName, invRelName,
            {{"parent", {currentTable_, currentListed_}}, {"parent", {targetTable, typeTableListed(r.targetName)}}});
        // The catalogue may list the link table with or without the prefix.
        namedTables_.insert(asciiUpper("table_" + table));
        namedTables_.insert(asciiUpper(table));

        mtmDone_.insert(relName);
        writer_.simpleRelation(relName, table, currentTable_, relName);
        written(relName);
        mtmDone_.insert(invRelName);
        writer_.simpleRelation(invRelName, table, targetTable, invRelName);
        written(invRelName);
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
    std::unordered_set<std::string>& namedTables_;
    std::unordered_set<std::string_view> listedTables_;
    std::unordered_map<std::uint64_t, TypeTable> typeTables_;
    NameCounter writtenNames_{dictionary_.relationCount()};
    std::string_view current_;
    std::string currentTable_;
    bool currentListed_ = false;
    std::unordered_set<std::string_view> mtmDone_;
};

} // namespace

void writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, StatementWriter& writer,
                             ParentForm* form, Findings& findings, std::unordered_set<std::string>& namedTables)
{
    Pass(dictionary, strTableList, writer, form, findings, namedTables).run();

    // Rows the pass never reaches, or reaches without writing.
    std::unordered_set<std::int32_t> mapped;
    for (const auto& type : dictionary.tableTypes())
        mapped.insert(type.typeId);
    for (std::uint32_t position = 0; position < dictionary.relationCount(); ++position) {
        const auto& r = dictionary.relation(position);
        const auto row = [&] {
            return "type_id " + std::to_string(r.typeId) + " rel_name '" + std::string(dictionary.text(r.relName)) +
                   "'";
        };
        if (!mapped.contains(r.typeId))
            findings.unmappedRows.rows.push_back(row());
        if (r.relType < 0 || r.relType > 5)
            findings.unknownKinds.rows.push_back(row() + ": rel_type " + std::to_string(r.relType));
    }
}
