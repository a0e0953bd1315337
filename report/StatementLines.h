#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

// How the lines of an import file make statements: every line ends with CR
// LF (a cut last line may lack it) and holds no CR, LF or NUL; every
// statement begins with "CREATE REL " or "CREATE PK " and ends with an empty
// line. A statement is known by a hash of its lines in order, which its
// keyword already makes differ between the two kinds.
class StatementLines {
public:
    enum class Line {
        Foreign, // the lines are no import file (nor will any later make them one)
        First,   // a statement's first line: name() of it is the statement's name
        Inner,   // a further line of a statement
        Last,    // the empty line that ends a statement: hash() and primaryKey() hold it
        Between, // an empty line outside a statement
    };

    // Each line without its CR LF.
    Line line(std::string_view text) noexcept;
    // After the last line: true when a statement cut short was open, which
    // hash() and primaryKey() then hold.
    bool finish() noexcept;

    // What a reader does with a kind of line: calls `first()` at a
    // statement's first line and `last()` at the empty line that ends one.
    // False at a foreign line, else what they return (true when they return
    // nothing).
    template <typename First, typename Last>
    static bool follow(Line line, First&& first, Last&& last)
    {
        switch (line) {
        case Line::Foreign:
            return false;
        case Line::First:
            return answer(first);
        case Line::Last:
            return answer(last);
        case Line::Inner:
        case Line::Between:
            break;
        }
        return true;
    }

    std::uint64_t hash() const noexcept { return hash_; }
    bool primaryKey() const noexcept { return primaryKey_; }
    // The statement's name in its first line: the rest after the keyword
    // (the relation name, or the qualified table of a primary key).
    std::string_view name(std::string_view first) const noexcept;

private:
    template <typename Call>
    static bool answer(Call& call)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
            call();
            return true;
        } else {
            return call();
        }
    }

    std::uint64_t hash_ = 0;
    bool inStatement_ = false;
    bool primaryKey_ = false;
    bool foreign_ = false;
};

// How reading an import file's lines ended: Short when the bytes ended
// before the limit (a file that shrank while it was read).
enum class LinesRead { Whole, Short, Foreign, Stopped, Failed };

// Reads up to `size` bytes into `into`: how many (0 at the end), or -1 when
// they cannot be read.
using ReadBlock = std::function<std::ptrdiff_t(char* into, std::size_t size)>;

// The longest line an import file holds, without its CR LF. A line holds a
// keyword and names (of a relation, a table and its alias and owner, a
// column): one of this length is thousands of times longer than any of them.
constexpr std::size_t longestImportLine = std::size_t{1} << 20;

// Reads block by block, at most `limit` bytes, and hands each line (without
// its CR LF) and the offset where it begins to `line`. `stopped` is asked
// before each block. Foreign, as soon as the bytes show it, when the first
// line does not begin a statement ("CREATE REL ", "CREATE PK "), a line is
// longer than longestImportLine or ends in a bare LF, or `line` returns
// false; Failed when a block could not be read. It holds one block and one
// line at a time, whatever the bytes.
LinesRead readImportLines(const ReadBlock& read, std::uint64_t limit, const std::function<bool()>& stopped,
                          const std::function<bool(std::string_view, std::uint64_t)>& line);
