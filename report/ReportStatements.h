#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The statements of an import file as the report shows them, gathered line
// by line (each line without its CR LF) as the file is written. Tables are
// the names as the file writes them; a primary key's table is the same
// table as a relation's when the names differ only in letter case (on
// Oracle the catalogue lists TABLE_ORDER where the relations write
// table_order), and the table keeps the form it was first written in.
class ReportStatements {
public:
    struct Relation {
        std::string name;
        std::uint32_t child = 0;
        std::uint32_t parent = 0;
        std::string join; // the join's lines as written, joined by '\n'
    };
    struct PrimaryKey {
        std::uint32_t table = 0;
        std::string columns; // between the parentheses of "COLS (...);"
    };

    void line(std::string_view text);

    // Tables in the order they were first written.
    const std::vector<std::string>& tables() const noexcept { return tables_; }
    const std::vector<Relation>& relations() const noexcept { return relations_; }
    const std::vector<PrimaryKey>& primaryKeys() const noexcept { return primaryKeys_; }

private:
    enum class Part { Between, Head, Child, Parent, Join, Key };
    std::uint32_t table(std::string_view name);
    void endStatement();

    std::vector<std::string> tables_;
    std::unordered_map<std::string, std::uint32_t> byFoldedName_;
    std::vector<Relation> relations_;
    std::vector<PrimaryKey> primaryKeys_;
    Part part_ = Part::Between;
    Relation relation_;
    PrimaryKey key_;
    std::string folded_;
};
