#include "StatementWriter.h"

#include "StatementGrammar.h"

using namespace StatementGrammar;

StatementWriter::StatementWriter(std::string& out, std::string_view alias, std::string_view owner) : out_(out)
{
    qualifier_.append(alias).append(".").append(owner).append(".");
}

void StatementWriter::line(std::initializer_list<std::string_view> parts)
{
    for (const std::string_view part : parts)
        out_.append(part);
    out_.append(lineEnd);
}

void StatementWriter::relationHead(std::string_view relation, std::string_view child, std::string_view parent)
{
    line({relationKeyword, relation});
    line({childPrefix, qualifier_, child});
    line({parentPrefix, qualifier_, parent});
}

void StatementWriter::simpleRelation(std::string_view relation, std::string_view child, std::string_view parent,
                                     std::string_view column)
{
    relationHead(relation, child, parent);
    line({joinOpen, column, joinClose});
    line({});
    ++relationships_;
}

void StatementWriter::focusRelation(std::string_view relation, std::string_view child, std::string_view parent,
                                    std::string_view pointerColumn, std::int32_t typeId, std::string_view typeColumn)
{
    relationHead(relation, child, parent);
    line({joinOpen, pointerColumn, focusJoinBreak});
    line({std::to_string(typeId), typeEquals, typeColumn, joinClose});
    line({});
    ++relationships_;
}

void StatementWriter::primaryKey(std::string_view table)
{
    line({primaryKeyKeyword, qualifier_, table});
    line({primaryKeyColumns});
    line({});
    ++primaryKeys_;
}
