#include "ReportStatements.h"

namespace {

constexpr std::string_view relPrefix = "CREATE REL ";
constexpr std::string_view pkPrefix = "CREATE PK ";
constexpr std::string_view childPrefix = "CHI ";
constexpr std::string_view parentPrefix = "PAR ";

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
    folded_.assign(name);
    for (char& c : folded_)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto [place, added] = byFoldedName_.try_emplace(folded_, static_cast<std::uint32_t>(tables_.size()));
    if (added)
        tables_.emplace_back(name);
    return place->second;
}

void ReportStatements::endStatement()
{
    if (part_ == Part::Join)
        relations_.push_back(std::move(relation_));
    else if (part_ == Part::Key)
        primaryKeys_.push_back(std::move(key_));
    relation_ = {};
    key_ = {};
    part_ = Part::Between;
}

void ReportStatements::line(std::string_view text)
{
    if (text.empty()) {
        endStatement();
        return;
    }
    switch (part_) {
    case Part::Between:
        if (text.starts_with(pkPrefix)) {
            key_.table = table(text.substr(pkPrefix.size()));
            part_ = Part::Key;
        } else {
            relation_.name.assign(after(text, relPrefix));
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
        relation_.join.assign(text);
        part_ = Part::Join;
        return;
    case Part::Join:
        relation_.join.append("\n").append(text);
        return;
    case Part::Key:
        if (key_.columns.empty())
            key_.columns.assign(keyColumns(text));
        return;
    }
}
