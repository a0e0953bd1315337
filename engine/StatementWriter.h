#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Writes the import file's statements as text, each followed by its empty
// line, with every table name qualified as alias.owner.table; lines end
// with CR LF.
class StatementWriter {
public:
    StatementWriter(std::string& out, std::string_view alias, std::string_view owner);

    void simpleRelation(std::string_view relation, std::string_view child, std::string_view parent,
                        std::string_view column);
    void focusRelation(std::string_view relation, std::string_view child, std::string_view parent,
                       std::string_view pointerColumn, std::int32_t typeId, std::string_view typeColumn);
    void primaryKey(std::string_view table);

    std::size_t relationships() const noexcept { return relationships_; }
    std::size_t primaryKeys() const noexcept { return primaryKeys_; }

private:
    void relationHead(std::string_view relation, std::string_view child, std::string_view parent);
    void line(std::initializer_list<std::string_view> parts);

    std::string& out_;
    std::string qualifier_;
    std::size_t relationships_ = 0;
    std::size_t primaryKeys_ = 0;
};
