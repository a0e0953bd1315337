#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The statements of an import file as the report shows them, gathered line
// by line (each line without its CR LF) as the file is written. Tables are
// the names as the file writes them; a primary key's table is the same
// table as a relation's when the names differ only in letter case (on
// Oracle the catalogue lists TABLE_ORDER where the relations write
// table_order) or when it is a link table the catalogue lists with the
// "table_" of the others (table_mtm_a1_b2 for mtm_a1_b2). The table keeps
// the form it was first written in; otherForms() holds the rest. The texts
// share one buffer, so that a large file costs few allocations.
class ReportStatements {
public:
    struct Text {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Relation {
        Text name;
        std::uint32_t child = 0;
        std::uint32_t parent = 0;
        Text join; // the join's lines as written, joined by '\n'
    };
    struct PrimaryKey {
        std::uint32_t table = 0;
        Text columns; // between the parentheses of "COLS (...);"
    };

    void line(std::string_view text);

    struct OtherForm {
        std::uint32_t table = 0;
        std::string_view name;
    };

    // Tables in the order they were first written.
    const std::vector<std::string>& tables() const noexcept { return tables_; }
    // The forms a table was written in besides its own, in the order they were first written.
    const std::vector<OtherForm>& otherForms() const noexcept { return otherForms_; }
    const std::vector<Relation>& relations() const noexcept { return relations_; }
    const std::vector<PrimaryKey>& primaryKeys() const noexcept { return primaryKeys_; }
    std::string_view text(Text t) const noexcept { return std::string_view(texts_).substr(t.offset, t.length); }

private:
    enum class Part { Between, Head, Child, Parent, Join, Key };
    std::uint32_t table(std::string_view name);
    Text keep(std::string_view text);

    std::vector<std::string> tables_;
    // Every form a name was seen in, and the names in lower case: a name is
    // folded only the first time it is seen in a form.
    std::deque<std::string> forms_;
    std::unordered_map<std::string_view, std::uint32_t> byForm_;
    std::unordered_map<std::string, std::uint32_t> byFoldedName_;
    std::vector<OtherForm> otherForms_;
    std::string folded_;
    std::vector<Relation> relations_;
    std::vector<PrimaryKey> primaryKeys_;
    std::string texts_;
    Part part_ = Part::Between;
    Relation relation_;
    PrimaryKey key_;
    // The tables last looked up: relations are written table by table, so
    // one of a relation's two tables is nearly always one of these.
    std::uint32_t recent_[2] = {};
};
