#include "COrder.h"

#include "CData.h"

#include "CatalogueQueries.h"
#include "DatabaseError.h"
#include "Dictionary.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "RelationStatements.h"
#include "RunStopped.h"
#include "SqlStateText.h"
#include "StatementWriter.h"
#include "ValueConversion.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const relationQuery = "Select * from adp_sch_rel_info order by type_id ASC";
const char* const relationCount = "Select count(*) as lngCount from adp_sch_rel_info";
const char* const nameMapQuery = "Select * from adp_tbl_name_map";
const char* const nameMapCount = "Select count(*) as lngCount from adp_tbl_name_map";

bool isUserTable(const std::string& name)
{
    std::string head = name.substr(0, 8);
    std::ranges::transform(head, head.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return head == "TABLE_X_";
}

// A progress bar of the host, or nothing when the engine runs without one.
class Bar {
public:
    Bar(ParentForm* form, std::string_view name) : bar_(form ? &form->progressBar(name) : nullptr) {}
    void start(int max)
    {
        if (bar_) {
            bar_->setValue(0);
            bar_->setMax(std::max(max, 0));
        }
    }
    void max(int value)
    {
        if (bar_)
            bar_->setMax(std::max(value, 0));
    }
    void step()
    {
        if (bar_)
            bar_->setValue(bar_->Value() + 1);
    }

private:
    ProgressBar* bar_;
};

// Closes the slot when a failure leaves a scope, keeping the first failure.
class CloseOnFailure {
public:
    explicit CloseOnFailure(OutputSlot& slot) : slot_(slot) {}
    ~CloseOnFailure()
    {
        if (std::uncaught_exceptions() > exceptions_) {
            try {
                slot_.close();
            } catch (...) {
            }
        }
    }
    CloseOnFailure(const CloseOnFailure&) = delete;
    CloseOnFailure& operator=(const CloseOnFailure&) = delete;

private:
    OutputSlot& slot_;
    int exceptions_ = std::uncaught_exceptions();
};

} // namespace

COrder::COrder(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage)
    : objData_(std::make_unique<CData>(entries.uid, entries.pwd)), outputSlot_(outputSlot)
{
    LoadTableList(entries, showMessage);
    strOwner_ = entries.owner;
}

COrder::~COrder() = default;

void COrder::comments(const Value& v)
{
    comments_ = toTextOrEmpty(v);
}

void COrder::rel_phy_name(const Value& v)
{
    rel_phy_name_ = toTextOrEmpty(v);
}

void COrder::focus_fldname(const Value& v)
{
    focus_fldname_ = toTextOrEmpty(v);
}

void COrder::LoadTableList(const ConnectionEntries& entries, const MessageSink& showMessage)
{
    colTables_.clear();
    try {
        auto connection = std::make_shared<odbc::Connection>();
        connection->connect(entries.dsn, entries.uid, entries.pwd);
        for (auto rs = odbc::execute(connection, tableListQuery(entries.dbType)); !rs.IsEOF(); rs.MoveNext()) {
            const std::string name = toText(rs.field("OBJECT_NAME"));
            strTableList_ += name;
            strTableList_ += '|';
            colTables_.push_back(name);
        }
    } catch (const DatabaseError& e) {
        if (showMessage)
            showMessage(sqlStateText(e.sqlState()), "Error:");
    } catch (const std::exception&) {
        if (showMessage)
            showMessage(sqlStateText("HY000"), "Error:");
    }
}

void COrder::LoadNameMapRow(const Recordset& rsNameMap)
{
    name_type_id(toInt32(rsNameMap.field(0)));
    name_type_name(toText(rsNameMap.field(2)));
}

void COrder::LoadRelationRow(const Recordset& rsRelInfo)
{
    type_id(toInt32(rsRelInfo.field(0)));
    rel_name(toText(rsRelInfo.field(1)));
    rel_type(toInt32(rsRelInfo.field(2)));
    target_name(toText(rsRelInfo.field(3)));
    gen_rel_id(toInt32(rsRelInfo.field(4)));
    spec_rel_id(toInt32(rsRelInfo.field(5)));
    inv_rel_name(toText(rsRelInfo.field(6)));
    comments(rsRelInfo.field(7));
    rel_flags(toInt32(rsRelInfo.field(8)));
    rel_phy_name(rsRelInfo.field(9));
    focus_fldname(rsRelInfo.field(10));
}

Dictionary COrder::readDictionary()
{
    // Each query is read to its end and released before the next one runs:
    // drivers with default result sets (SQL Server's) allow only one active
    // statement per connection.
    Dictionary dictionary;

    Bar bar1(parentForm_, "ProgressBar1");
    const std::int32_t nameMapRows = toInt32(objData_->ExecuteSQL(nameMapCount).field("lngCount"));
    bar1.start(nameMapRows);
    dictionary.reserveTableTypes(nameMapRows);
    for (auto rsNameMap = objData_->Retrieve(nameMapQuery); !rsNameMap.IsEOF(); rsNameMap.MoveNext(), bar1.step()) {
        LoadNameMapRow(rsNameMap);
        dictionary.addTableType(name_type_id_, name_type_name_);
    }

    Bar bar2(parentForm_, "ProgressBar2");
    const std::int32_t relationRows = toInt32(objData_->ExecuteSQL(relationCount).field("lngCount"));
    bar2.start(relationRows);
    dictionary.reserveRelations(relationRows);
    for (auto rsRelInfo = objData_->Retrieve(relationQuery); !rsRelInfo.IsEOF(); rsRelInfo.MoveNext(), bar2.step()) {
        LoadRelationRow(rsRelInfo);
        dictionary.addRelation({.typeId = type_id_,
                                .relType = rel_type_,
                                .specRelId = spec_rel_id_,
                                .relFlags = rel_flags_,
                                .relName = rel_name_,
                                .targetName = target_name_,
                                .invRelName = inv_rel_name_,
                                .relPhyName = rel_phy_name_,
                                .focusFldname = focus_fldname_});
    }

    const auto entries = dictionary.tableTypes().size();
    Bar(parentForm_, "ProgressBar3").max(static_cast<int>(std::min<std::size_t>(2 * entries, INT32_MAX)) - 1);
    dictionary.index();
    return dictionary;
}

void COrder::GetInfo()
{
    relationshipStatements_ = 0;
    primaryKeyStatements_ = 0;
    const Dictionary dictionary = readDictionary();

    outputSlot_.open(Module1::strOutputFile);
    CloseOnFailure guard(outputSlot_);
    StatementWriter writer(outputSlot_, DBAlias_, strOwner_);
    writeRelationStatements(dictionary, strTableList_, writer, parentForm_);
    relationshipStatements_ = writer.relationships();
}

void COrder::WritePKs(bool blnUserTables)
{
    CloseOnFailure guard(outputSlot_);
    StatementWriter writer(outputSlot_, DBAlias_, strOwner_);
    const std::size_t count = colTables_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& table = colTables_[i];
        if (!isUserTable(table) || blnUserTables)
            writer.primaryKey(table);
    }
    outputSlot_.close();
    primaryKeyStatements_ = writer.primaryKeys();
}
