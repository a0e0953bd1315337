#include "ReportStatements.h"

#include "AsciiCase.h"
#include "StatementGrammar.h"

#include <utility>

namespace {

using StatementGrammar::childPrefix;
using StatementGrammar::parentPrefix;
using StatementGrammar::primaryKeyKeyword;
using StatementGrammar::relationKeyword;
constexpr std::string_view linkPrefix = "mtm_";

std::string_view after(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

// The columns of "  COLS (objid);", or the line as it is when it has
// another form.
std::string_view keyColumns(std::string_view text)
{
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return text;
    return text.substr(open + 1, close - open - 1);
}

} // namespace

std::uint32_t ReportStatements::table(std::string_view name)
{
    if (recent_[0] < tables_.size() && tables_[recent_[0]] == name)
        return recent_[0];
    if (recent_[1] < tables_.size() && tables_[recent_[1]] == name) {
        std::swap(recent_[0], recent_[1]);
        return recent_[0];
    }
    if (const auto found = byForm_.find(name); found != byForm_.end()) {
        recent_[1] = std::exchange(recent_[0], found->second);
        return found->second;
    }
    folded_.assign(name);
    for (char& c : folded_)
        c = asciiLower(c);
    constexpr std::string_view listedLinkTable = "table_mtm_";
    if (const auto last = folded_.rfind('.') + 1; folded_.compare(last, listedLinkTable.size(), listedLinkTable) == 0)
        folded_.erase(last, listedLinkTable.size() - linkPrefix.size());
    const auto [place, added] = byFoldedName_.try_emplace(folded_, static_cast<std::uint32_t>(tables_.size()));
    if (added)
        tables_.emplace_back(name);
    const std::string_view form = forms_.emplace_back(name);
    byForm_.emplace(form, place->second);
    if (!added)
        otherForms_.push_back({place->second, form});
    recent_[1] = std::exchange(recent_[0], place->second);
    return place->second;
}

ReportStatements::Text ReportStatements::keep(std::string_view text)
{
    const Text kept{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
    texts_.append(text);
    return kept;
}

void ReportStatements::line(std::string_view text)
{
    if (text.empty()) {
        if (part_ == Part::Join)
            relations_.push_back(relation_);
        else if (part_ == Part::Key)
            primaryKeys_.push_back(key_);
        relation_ = {};
        key_ = {};
        part_ = Part::Between;
        return;
    }
    switch (part_) {
    case Part::Between:
        if (text.starts_with(primaryKeyKeyword)) {
            key_.table = table(text.substr(primaryKeyKeyword.size()));
            part_ = Part::Key;
        } else {
            relation_.name = keep(after(text, relationKeyword));
            part_ = Part::Head;
        }
        return;
    case Part::Head:
        relation_.child = table(after(text, childPrefix));
        part_ = Part::Child;
        return;
    case Part::Child:
        relation_.parent = table(after(text, parentPrefix));
        part_ = Part::Parent;
        return;
    case Part::Parent:
        relation_.join = keep(text);
        part_ = Part::Join;
        return;
    case Part::Join:
        // The join's lines follow one another in the buffer.
        texts_.append("\n").append(text);
        relation_.join.length += static_cast<std::uint32_t>(text.size() + 1);
        return;
    case Part::Key:
        if (key_.columns.length == 0)
            key_.columns = keep(keyColumns(text));
        return;
    }
}
