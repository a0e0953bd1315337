#include "StatementWriter.h"

#include "OutputSlot.h"

StatementWriter::StatementWriter(OutputSlot& slot, std::string_view alias, std::string_view owner) : slot_(slot)
{
    qualifier_.append(alias).append(".").append(owner).append(".");
}

void StatementWriter::relationHead(std::string_view relation, std::string_view child, std::string_view parent)
{
    slot_.writeLine({"CREATE REL ", relation});
    slot_.writeLine({"CHI ", qualifier_, child});
    slot_.writeLine({"PAR ", qualifier_, parent});
}

void StatementWriter::simpleRelation(std::string_view relation, std::string_view child, std::string_view parent,
                                     std::string_view column)
{
    relationHead(relation, child, parent);
    slot_.writeLine({"(objid = ", column, ");"});
    slot_.writeLine({});
    ++relationships_;
}

void StatementWriter::focusRelation(std::string_view relation, std::string_view child, std::string_view parent,
                                    std::string_view pointerColumn, std::int32_t typeId, std::string_view typeColumn)
{
    relationHead(relation, child, parent);
    slot_.writeLine({"(objid = ", pointerColumn, ","});
    slot_.writeLine({std::to_string(typeId), " = ", typeColumn, ");"});
    slot_.writeLine({});
    ++relationships_;
}

void StatementWriter::primaryKey(std::string_view table)
{
    slot_.writeLine({"CREATE PK ", qualifier_, table});
    slot_.writeLine({"  COLS (objid);"});
    slot_.writeLine({});
    ++primaryKeys_;
}
