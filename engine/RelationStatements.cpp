#include "RelationStatements.h"

#include "Dictionary.h"
#include "ParentForm.h"
#include "RelationKind.h"
#include "RunStopped.h"
#include "StatementWriter.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <unordered_set>

namespace {

std::string upper(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

class Pass {
public:
    Pass(const Dictionary& dictionary, std::string_view tableList, StatementWriter& writer, ParentForm* form)
        : dictionary_(dictionary), tableListUpper_(upper(tableList)), writer_(writer), form_(form)
    {
        // A candidate begins with "mtm_", so without a "|" in it it can only
        // be found inside a listed name that holds "MTM_": search those only.
        std::string_view rest = tableListUpper_;
        while (!rest.empty()) {
            const auto end = std::min(rest.find('|'), rest.size());
            if (rest.substr(0, end).find("MTM_") != std::string_view::npos)
                mtmTables_.append(rest.substr(0, end)).append("|");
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
            for (const std::uint32_t position : dictionary_.relationsOf(type.typeId)) {
                pump();
                write(dictionary_.relation(position));
            }
            if (form_)
                form_->progressBar("ProgressBar3").setValue(static_cast<int>(2 * i));
        }
    }

private:
    void pump()
    {
        if (form_ && !form_->pumpEvents())
            throw RunStopped();
    }

    void write(const Dictionary::Relation& r)
    {
        const auto relName = dictionary_.text(r.relName);
        const bool focus = (r.relFlags & focusRelationBit) != 0;
        switch (r.relType) {
        case relationToChild:
        case relationToParent: {
            const std::string target = "table_" + std::string(dictionary_.text(r.targetName));
            const std::string_view child = r.relType == relationToChild ? std::string_view(target) : currentTable_;
            const std::string_view parent = r.relType == relationToChild ? std::string_view(currentTable_) : target;
            if (focus)
                writer_.focusRelation(relName, child, parent, dictionary_.text(r.relPhyName), r.typeId,
                                      dictionary_.text(r.focusFldname));
            else
                writer_.simpleRelation(relName, child, parent,
                                       r.relType == relationToChild ? dictionary_.text(r.invRelName) : relName);
            break;
        }
        case relationManyToMany:
            manyToMany(r);
            break;
        default:
            break;
        }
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
        if (!listed(upper(table)))
            table = "mtm_" + std::string(target) + inverseSpecRelId + "_" + std::string(current_) + specRelId;

        mtmDone_.insert(relName);
        writer_.simpleRelation(relName, table, currentTable_, relName);
        mtmDone_.insert(invRelName);
        writer_.simpleRelation(invRelName, table, "table_" + std::string(target), invRelName);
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
    std::string_view current_;
    std::string currentTable_;
    std::unordered_set<std::string_view> mtmDone_;
};

} // namespace

void writeRelationStatements(const Dictionary& dictionary, std::string_view strTableList, StatementWriter& writer,
                             ParentForm* form)
{
    Pass(dictionary, strTableList, writer, form).run();
}
