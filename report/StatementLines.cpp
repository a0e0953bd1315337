#include "StatementLines.h"

#include "StatementGrammar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using StatementGrammar::primaryKeyKeyword;
using StatementGrammar::relationKeyword;

// A statement's hash: its lines' hashes, in order.
constexpr std::uint64_t hashBasis = 14695981039346656037ull;

std::uint64_t hashLine(std::uint64_t hash, std::string_view text) noexcept
{
    return (hash ^ std::hash<std::string_view>{}(text)) * 1099511628211ull;
}

// Whether a statement's first line can begin with `start`: as far as it
// reaches, it is one of the keywords.
bool beginsStatement(std::string_view start) noexcept
{
    return !start.empty() && (relationKeyword.starts_with(start.substr(0, relationKeyword.size())) ||
                              primaryKeyKeyword.starts_with(start.substr(0, primaryKeyKeyword.size())));
}

// Small enough that a stop is heard soon and a statement read back by its
// position costs little; large enough that the calls do not count.
constexpr std::size_t blockSize = 1 << 16;

} // namespace

StatementLines::Line StatementLines::line(std::string_view text) noexcept
{
    if (foreign_)
        return Line::Foreign;
    // One pass: find_first_of would search the set once for every character.
    if (std::ranges::any_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; })) {
        foreign_ = true;
        return Line::Foreign;
    }
    if (text.empty()) {
        const bool ended = inStatement_;
        inStatement_ = false;
        return ended ? Line::Last : Line::Between;
    }
    Line seen = Line::Inner;
    if (!inStatement_) {
        primaryKey_ = text.starts_with(primaryKeyKeyword);
        if (!primaryKey_ && !text.starts_with(relationKeyword)) {
            foreign_ = true;
            return Line::Foreign;
        }
        hash_ = hashBasis;
        inStatement_ = true;
        seen = Line::First;
    }
    hash_ = hashLine(hash_, text);
    return seen;
}

bool StatementLines::finish() noexcept
{
    return line({}) == Line::Last;
}

std::string_view StatementLines::name(std::string_view first) const noexcept
{
    return first.substr((primaryKey_ ? primaryKeyKeyword : relationKeyword).size());
}

LinesRead readImportLines(const ReadBlock& read, std::uint64_t limit, const std::function<bool()>& stopped,
                          const std::function<bool(std::string_view, std::uint64_t)>& line)
{
    std::vector<char> block(blockSize);
    // A line begun in an earlier block, and where it began.
    std::string carried;
    std::uint64_t carriedAt = 0;
    std::uint64_t offset = 0;
    bool first = true;
    while (offset < limit) {
        if (stopped && stopped())
            return LinesRead::Stopped;
        const std::ptrdiff_t count = read(block.data(), std::min<std::uint64_t>(block.size(), limit - offset));
        if (count < 0)
            return LinesRead::Failed;
        if (count == 0)
            break;
        const auto got = static_cast<std::size_t>(count);
        std::string_view rest(block.data(), got);
        std::uint64_t restAt = offset;
        offset += got;
        // Every line but a cut last one ends with CR LF.
        for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            std::string_view text = rest.substr(0, end);
            std::uint64_t at = restAt;
            if (!carried.empty()) {
                carried.append(text);
                text = carried;
                at = carriedAt;
            }
            if (text.empty() || text.back() != '\r' || text.size() > longestImportLine + 1)
                return LinesRead::Foreign;
            text.remove_suffix(1);
            if ((first && !beginsStatement(text)) || !line(text, at))
                return LinesRead::Foreign;
            first = false;
            carried.clear();
            rest.remove_prefix(end + 1);
            restAt += end + 1;
        }
        if (!rest.empty()) {
            // Its CR may be the last of it.
            if (carried.size() + rest.size() > longestImportLine + 1)
                return LinesRead::Foreign;
            if (carried.empty())
                carriedAt = restAt;
            carried.append(rest);
            if (first && !beginsStatement(carried))
                return LinesRead::Foreign;
        }
    }
    if (!carried.empty()) {
        if (carried.back() == '\r')
            carried.pop_back();
        if (!line(carried, carriedAt))
            return LinesRead::Foreign;
    }
    return offset < limit ? LinesRead::Short : LinesRead::Whole;
}
