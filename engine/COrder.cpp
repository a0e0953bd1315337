/*
 * Reads the table list, the relation dictionary and, where asked, the catalogue's columns from the
 * database, and has the import file's statements written from them. The constructor loads the
 * table list; GetInfo reads the dictionary, opens the output slot and writes the relation
 * statements; WritePKs then adds the primary keys and closes the slot, so it has to come after
 * GetInfo. checkColumnsAfterRun can later repeat the writing pass without output, from the
 * dictionary GetInfo kept. Findings, columns and the named tables are shared between these steps,
 * and a stop asked for by the host travels as RunStopped.
 */
#include "COrder.h"

#include "CData.h"

#include "AsciiCase.h"
#include "CatalogueQueries.h"
#include "DatabaseError.h"
#include "Dictionary.h"
#include "DictionaryColumns.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "OutputError.h"
#include "OutputSlot.h"
#include "ParentForm.h"
#include "RelationStatements.h"
#include "RunStopped.h"
#include "SqlStateText.h"
#include "StatementText.h"
#include "StopCheck.h"
#include "StatementWriter.h"
#include "ValueConversion.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace {

// The rows are read by position, so with "Select *" the tables' own column order has to match
// RelationColumn and NameMapColumn.
const char* const relationQuery = "Select * from adp_sch_rel_info order by type_id ASC";
const char* const relationCount = "Select count(*) as lngCount from adp_sch_rel_info";
const char* const nameMapQuery = "Select * from adp_tbl_name_map";
const char* const nameMapCount = "Select count(*) as lngCount from adp_tbl_name_map";
const char* const inItsStatement = " its statement in the import file";

// Compares the first eight characters without regard to ASCII case: "table_x_abc" is a user table,
// while a shorter name cannot match.
bool isUserTable(const std::string& name)
{
    return asciiUpper(std::string_view(name).substr(0, 8)) == "TABLE_X_";
}

// A progress bar of the host, or nothing when the engine runs without one.
class Bar {
public:
    Bar(ParentForm* form, std::string_view name) : bar_(form ? &form->progressBar(name) : nullptr) { }
    void start(int max)
    {
        // The value returns to 0 before the maximum changes, so a smaller maximum does not meet an
        // old, higher value.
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

// Ends the file without putting it in place when a failure leaves a scope.
class CancelOnFailure {
public:
    explicit CancelOnFailure(OutputSlot& slot) : slot_(slot) { }
    ~CancelOnFailure()
    {
        // Compares with the count taken at construction, so a guard made while another exception
        // is already unwinding does not take that one for its own: 0 then and 1 now cancels, 1 and
        // 1 does not.
        if (std::uncaught_exceptions() > exceptions_)
            slot_.cancel();
    }
    CancelOnFailure(const CancelOnFailure&) = delete;
    CancelOnFailure& operator=(const CancelOnFailure&) = delete;

private:
    OutputSlot& slot_;
    int exceptions_ = std::uncaught_exceptions();
};

// The columns the catalogue did not give: all, or those of some tables.
void noteUnreadColumns(const CatalogueColumns& columns, Findings& findings)
{
    // Without a catalogue there is one finding, the reason; with one, a finding for each table it
    // gave no column for.
    if (columns.state != CatalogueColumns::State::Read) {
        findings.note(findings.unreadColumns, [&] { return columns.unavailable; });
        return;
    }
    for (const std::string& table : columns.notGiven)
        findings.note(findings.unreadColumns, [&] { return table + ": the catalogue gives no column"; });
}

// The pump of a check after the run, which moves no bar.
class PumpOnly : public ParentForm {
public:
    // Keeps a reference only, so the function has to outlive this object.
    explicit PumpOnly(const std::function<bool()>& keepGoing) : keepGoing_(keepGoing) { }
    ProgressBar& progressBar(std::string_view) override { return bar_; }
    bool pumpEvents() override { return keepGoing_(); }
    void stepReached(ExtractionStep) override { }

private:
    struct : ProgressBar {
        int Max() const override { return 0; }
        void setMax(int) override { }
        int Value() const override { return 0; }
        void setValue(int) override { }
    } bar_;
    const std::function<bool()>& keepGoing_;
};

} // namespace

COrder::COrder(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage)
    : objData_(std::make_unique<CData>(entries.uid, entries.pwd)),
      outputSlot_(outputSlot)
{
    stopped_ = objData_->connectStopped();
    // LoadTableList takes what it needs from `entries`, as databaseType_ and the other members are
    // set only after it.
    if (!stopped_)
        LoadTableList(entries, showMessage);
    strOwner_ = entries.owner;
    dataSource_ = entries.dsn;
    databaseType_ = entries.dbType;
}

COrder::~COrder() = default;

// Fills both forms of the list, the vector and the text in which each name is followed by a bar
// ("A|B|"), over a connection of its own that ends with the function. A database failure is not
// thrown on: it is kept in tableListError_ and shown through showMessage if there is one.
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
    } catch (const odbc::CallStopped& e) {
        // CallStopped is a DatabaseError too, so it is caught first: a stop the user asked for is
        // recorded but brings up no message.
        stopped_ = true;
        tableListError_ = sqlStateText(e.sqlState()) + " (" + e.sqlState() + ": " + e.what() + ")";
    } catch (const DatabaseError& e) {
        tableListError_ = sqlStateText(e.sqlState()) + " (" + e.sqlState() + ": " + e.what() + ")";
        if (showMessage)
            showMessage(sqlStateText(e.sqlState()), "Error:", e.detail());
    } catch (const std::exception& e) {
        tableListError_ = sqlStateText("HY000") + " (" + e.what() + ")";
        if (showMessage)
            showMessage(sqlStateText("HY000"), "Error:", std::string("HY000: ") + e.what());
    }
}

namespace {

// A column value that could not be read or converted, by position.
struct ColumnFailure {
    int position;
    std::string sqlState;
    std::string detail;
};

// The current row's value at `position`, as a view into the row.
using Cell = std::optional<std::string_view>;

// Reads and converts one value. A failure leaves as ColumnFailure, which knows the position but
// not the row; readDictionary catches it and adds the row's description through failAt.
template <typename Convert>
auto column(const Recordset& rs, int position, Convert convert)
{
    try {
        return convert(rs.text(position));
    } catch (const DatabaseError& e) {
        // SQLSTATE 22002 marks a Null, which gets a wording of its own; other failures keep their
        // message after a colon, and failAt looks for that colon.
        throw ColumnFailure{position, e.sqlState(), e.sqlState() == "22002" ? "is Null" : std::string(": ") + e.what()};
    }
}

Cell asIs(Cell v)
{
    return v;
}

std::int32_t wholeNumber(Cell v)
{
    return toInt32(v);
}

std::string_view textOf(Cell v)
{
    return toTextView(v);
}

// Used while a failure's message is being put together, so a value that cannot be read becomes "?"
// instead of a second DatabaseError that would replace the first.
std::string rawText(const Recordset& rs, int position)
{
    try {
        const Value& v = rs.field(position);
        if (!v)
            return "Null";
        return shownOnOneLine(*v);
    } catch (const DatabaseError&) {
        return "?";
    }
}

std::string columnName(const Recordset& rs, int position)
{
    try {
        return rs.fieldName(position);
    } catch (const DatabaseError&) {
        return "column " + std::to_string(position);
    }
}

// Where a dictionary value went wrong: the table, the row and the column.
[[noreturn]] void failAt(const Recordset& rs, std::string row, int position, const std::string& sqlState,
                         const std::string& detail)
{
    // The detail "is Null" needs a space after the column's name, as in "rel_type is Null"; one
    // that starts with a colon follows it directly, as in "rel_type: ...".
    const bool separate = !detail.empty() && detail.front() != ':';
    throw DatabaseError(sqlState, 0, row + ": " + columnName(rs, position) + (separate ? " " : "") + detail);
}

std::string noRows(const char* table)
{
    return std::string("The dictionary table ") + table + " returned no rows";
}

std::string nameMapRow(const Recordset& rs)
{
    return "adp_tbl_name_map, row type_id " + rawText(rs, NameMapColumn::type_id);
}

std::string relationRow(const Recordset& rs)
{
    return "adp_sch_rel_info, row type_id " + rawText(rs, RelationColumn::type_id) + " rel_name '" +
           rawText(rs, RelationColumn::rel_name) + "'";
}

} // namespace

void COrder::LoadNameMapRow(const Recordset& rsNameMap)
{
    name_type_id(column(rsNameMap, NameMapColumn::type_id, wholeNumber));
    name_type_name(column(rsNameMap, NameMapColumn::type_name, textOf));
}

// Conversion decides what a Null does: wholeNumber and textOf fail the row, while comments,
// rel_phy_name and focus_fldname go through asIs and may be Null. The views handed to the setters
// are valid only until the cursor moves.
void COrder::LoadRelationRow(const Recordset& rsRelInfo)
{
    type_id(column(rsRelInfo, RelationColumn::type_id, wholeNumber));
    rel_name(column(rsRelInfo, RelationColumn::rel_name, textOf));
    rel_type(column(rsRelInfo, RelationColumn::rel_type, wholeNumber));
    target_name(column(rsRelInfo, RelationColumn::target_name, textOf));
    gen_rel_id(column(rsRelInfo, RelationColumn::gen_rel_id, wholeNumber));
    spec_rel_id(column(rsRelInfo, RelationColumn::spec_rel_id, wholeNumber));
    inv_rel_name(column(rsRelInfo, RelationColumn::inv_rel_name, textOf));
    comments(column(rsRelInfo, RelationColumn::comments, asIs));
    rel_flags(column(rsRelInfo, RelationColumn::rel_flags, wholeNumber));
    rel_phy_name(column(rsRelInfo, RelationColumn::rel_phy_name, asIs));
    focus_fldname(column(rsRelInfo, RelationColumn::focus_fldname, asIs));
}

// A text that would break its statement ends a writing run. A check notes it and returns, so that
// the reading goes on and finds the others as well.
void COrder::unfitText(const Recordset& rs, const std::string& row, const Dictionary::UnfitText& text)
{
    if (!checkOnly_)
        failAt(rs, row, text.column, "22018", text.why + std::string(inItsStatement));
    findings_.note(findings_.unfitTexts,
                   [&] { return row + ": " + columnName(rs, text.column) + ' ' + text.why + inItsStatement; });
}

// The same rule as unfitText, for a name of the table list; statementBreak gives null for a name
// that fits.
void COrder::checkTableName(const std::string& name)
{
    const char* why = statementBreak(name);
    if (!why)
        return;
    std::string where = "table list, name '" + shownOnOneLine(name) + "': " + why + inItsStatement;
    if (!checkOnly_)
        throw DatabaseError("22018", 0, where);
    findings_.note(findings_.unfitTexts, [&] { return std::move(where); });
}

void COrder::pump()
{
    if (parentForm_ && !parentForm_->pumpEvents())
        throw RunStopped();
}

Dictionary COrder::readDictionary()
{
    // Each query is read to its end and released before the next one runs:
    // drivers with default result sets (SQL Server's) allow only one active
    // statement per connection.
    Dictionary dictionary;

    // The counts set the bars' maxima and size the dictionary ahead: a host
    // whose bars nobody sees is spared their reading of both tables.
    const bool counted = !parentForm_ || parentForm_->showsProgress();
    // Without a host the counts are still read, as they size the dictionary; a host that shows no
    // progress gets 0 and no count query. The temporary recordset is gone when the expression
    // ends, before the next query runs.
    const auto rowsOf = [this, counted](const char* countQuery) {
        return counted ? toInt32(objData_->ExecuteSQL(countQuery).field("lngCount")) : 0;
    };

    Bar bar1(parentForm_, "ProgressBar1");
    const std::int32_t nameMapRows = rowsOf(nameMapCount);
    bar1.start(nameMapRows);
    dictionary.reserveTableTypes(nameMapRows);
    std::size_t rowsRead = 0;
    auto rsNameMap = objData_->Retrieve(nameMapQuery);
    rsNameMap.readAhead();
    for (; !rsNameMap.IsEOF(); rsNameMap.MoveNext(), bar1.step()) {
        pump();
        ++rowsRead;
        try {
            LoadNameMapRow(rsNameMap);
            // The name_..._ members hold the row just loaded, so the load has to come first.
            dictionary.addTableType(name_type_id_, name_type_name_);
        } catch (const ColumnFailure& f) {
            failAt(rsNameMap, nameMapRow(rsNameMap), f.position, f.sqlState, f.detail);
        } catch (const Dictionary::UnfitText& t) {
            // Returns only in a check, where the loop then goes on with the next row.
            unfitText(rsNameMap, nameMapRow(rsNameMap), t);
        }
    }
    // An empty dictionary table is a failure, not a dictionary without entries.
    if (rowsRead == 0)
        throw std::runtime_error(noRows("adp_tbl_name_map"));

    Bar bar2(parentForm_, "ProgressBar2");
    // The loop above has run to the end of the name map, as reading ahead requires before another
    // query may use the connection.
    const std::int32_t relationRows = rowsOf(relationCount);
    bar2.start(relationRows);
    dictionary.reserveRelations(relationRows);
    rowsRead = 0;
    auto rsRelInfo = objData_->Retrieve(relationQuery);
    if (parentForm_)
        parentForm_->stepReached(ExtractionStep::RelationRows);
    rsRelInfo.readAhead();
    for (; !rsRelInfo.IsEOF(); rsRelInfo.MoveNext(), bar2.step()) {
        pump();
        ++rowsRead;
        // A row a few ahead is in the batch read ahead already: the places
        // of its names in the dictionary's table are cached meanwhile.
        constexpr int ahead = 8;
        // Only a hint: near the end of a batch, or without reading ahead, textAhead gives nothing
        // and the names are simply not prepared.
        for (const int column : {RelationColumn::rel_name, RelationColumn::inv_rel_name})
            if (const auto text = rsRelInfo.textAhead(ahead, column))
                dictionary.expect(*text);
        try {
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
            // try_emplace keeps the first comment of a relation name. As the rows come by
            // ascending type_id, that is the one of the lowest type_id whose comment is not empty.
            if (commentsKept_ && !comments_.empty())
                relationComments_.try_emplace(rel_name_, comments_);
        } catch (const ColumnFailure& f) {
            failAt(rsRelInfo, relationRow(rsRelInfo), f.position, f.sqlState, f.detail);
        } catch (const Dictionary::UnfitText& t) {
            unfitText(rsRelInfo, relationRow(rsRelInfo), t);
        }
    }
    if (rowsRead == 0)
        throw std::runtime_error(noRows("adp_sch_rel_info"));

    const auto entries = dictionary.tableTypes().size();
    // The maximum is twice the table types less one: 3 types give 5. With none it is -1, which
    // Bar::max raises to 0. The clamp to INT32_MAX keeps the cast from overflowing.
    Bar(parentForm_, "ProgressBar3").max(static_cast<int>(std::min<std::size_t>(2 * entries, INT32_MAX)) - 1);
    // Comes after the last row has been added, and before the dictionary is handed out.
    dictionary.index();
    return dictionary;
}

void COrder::readColumns()
{
    columns_ = readCatalogueColumns(*objData_, databaseType_, colTables_, [this] { pump(); });
    noteUnreadColumns(columns_, findings_);
}

// Starts a run from nothing: counts, findings, columns and the kept dictionary of an earlier run
// are dropped before anything can fail. On success the output slot stays open for WritePKs.
void COrder::GetInfo()
{
    relationshipStatements_ = 0;
    primaryKeyStatements_ = 0;
    findings_ = {};
    findings_.listed = findingsListed_;
    columns_ = {};
    runDictionary_.reset();
    relationComments_.clear();
    // Every listed table starts as not named, under its upper-case name, so names that differ only
    // in ASCII case share one entry. WritePKs reports the tables whose flag is still false.
    namedTables_.clear();
    for (const std::string& table : colTables_)
        namedTables_.try_emplace(asciiUpper(table), false);
    // A table list that cannot be written fails before the dictionary is read.
    for (const std::string& table : colTables_)
        checkTableName(table);
    // The reading has a scope of its own, so the StopCheck ends with it and the writing runs
    // without one. The output is opened only afterwards, so a failed or stopped reading has not
    // opened it.
    Dictionary dictionary = [this] {
        // The host's pump also runs while a query waits.
        std::optional<odbc::StopCheck> check;
        if (parentForm_)
            check.emplace([this] { return parentForm_->pumpEvents(); });
        try {
            Dictionary read = readDictionary();
            if (columnsRead_)
                readColumns();
            return read;
        } catch (const odbc::CallStopped&) {
            // Translated so that the caller meets one kind of stop, whether it came between rows
            // or during a waiting call; as a DatabaseError it would look like a failure.
            throw RunStopped();
        }
    }();

    // A run holds the slot for its own file; a second press during the
    // reading has since changed strOutputFile.
    outputSlot_.open(outputSlot_.reservedPath().empty() ? Module1::strOutputFile : outputSlot_.reservedPath());
    // Made after the opening, so it cancels only what fails from here on, with the slot open.
    CancelOnFailure guard(outputSlot_);
    relationshipStatements_ =
        writeRelationStatements(dictionary, strTableList_, &outputSlot_, DBAlias_, strOwner_, parentForm_, findings_,
                                namedTables_, columns_.state == CatalogueColumns::State::Read ? &columns_ : nullptr);
    // Moved away only now, as the writing above still uses it. checkColumnsAfterRun needs it, and
    // does nothing when the run was not kept.
    if (runKept_)
        runDictionary_ = std::make_unique<const Dictionary>(std::move(dictionary));
}

// Depends on userTables_, which WritePKs sets. A name that breaks its statement gets this far only
// in a check, as GetInfo otherwise fails on it, and is left out.
bool COrder::writesPrimaryKey(const std::string& table) const
{
    return (!isUserTable(table) || userTables_) && statementBreak(table) == nullptr;
}

// Collects the statements in memory, hands them over in one write and closes the slot GetInfo
// opened. A failure on the way cancels the slot.
void COrder::WritePKs(bool blnUserTables)
{
    CancelOnFailure guard(outputSlot_);
    userTables_ = blnUserTables;
    std::string statements;
    StatementWriter writer(statements, DBAlias_, strOwner_);
    const std::size_t count = colTables_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& table = colTables_[i];
        if (writesPrimaryKey(table)) {
            writer.primaryKey(table);
            // A table whose columns are not known gives a null pointer and no finding: only a
            // column list without objid counts.
            if (const TableColumns* columns = columns_.find(table); columns && !columns->find("objid"))
                findings_.note(findings_.primaryKeysWithoutObjid, [&] { return table; });
            if (const auto named = namedTables_.find(asciiUpper(table)); named == namedTables_.end() || !named->second)
                findings_.note(findings_.unrelatedPrimaryKeys, [&] { return table; });
        }
    }
    outputSlot_.writeLines(statements);
    outputSlot_.close();
    // Set after the close has succeeded; until then the count is the 0 that GetInfo left.
    primaryKeyStatements_ = writer.primaryKeys();
}

void COrder::checkColumnsAfterRun(const std::function<bool()>& keepGoing)
{
    // There is nothing to do without a kept dictionary, or when the run has already tried to read
    // the columns, whatever came of it.
    if (!runDictionary_ || columns_.state != CatalogueColumns::State::NotRead)
        return;
    const auto pump = [&keepGoing] {
        if (!keepGoing())
            throw RunStopped();
    };
    // Results gather in locals and reach the members only at the end, so a stop halfway leaves the
    // run's findings as they were and the check can be asked for again.
    Findings found;
    found.listed = findingsListed_;
    CatalogueColumns read;
    try {
        try {
            // Covers a query that waits, while the pump passed on the next line answers for the
            // time between; both ask the same function.
            const odbc::StopCheck check(keepGoing);
            read = readCatalogueColumns(*objData_, databaseType_, colTables_, pump);
        } catch (const odbc::CallStopped&) {
            throw RunStopped();
        }
        noteUnreadColumns(read, found);
        if (read.state == CatalogueColumns::State::Read) {
            // The writing pass again, its statements going nowhere, for the
            // findings of the columns alone.
            PumpOnly host(keepGoing);
            // The null slot means no output, and the count returned is ignored: the pass runs for
            // what it notes in `found`.
            writeRelationStatements(*runDictionary_, strTableList_, nullptr, DBAlias_, strOwner_, &host, found,
                                    namedTables_, &read);
            for (const std::string& table : colTables_)
                if (const TableColumns* columns = read.find(table);
                    columns && writesPrimaryKey(table) && !columns->find("objid"))
                    found.note(found.primaryKeysWithoutObjid, [&] { return table; });
        }
    } catch (const RunStopped&) {
        // A stop passes to the caller and must not end up in the handler below, which records a
        // failure as the check's result.
        throw;
    } catch (const std::exception& e) {
        // Any other failure becomes a result: partly read columns and the findings based on them
        // are dropped, and the reason stands as the one finding.
        read = {};
        read.state = CatalogueColumns::State::Unavailable;
        read.unavailable = std::string("The columns could not be read: ") + e.what();
        found = {};
        noteUnreadColumns(read, found);
    }
    // Once the state is no longer NotRead, a further call returns at once.
    columns_ = std::move(read);
    // Only the kinds that depend on the columns are taken over. The repeated pass may note other
    // kinds again in `found`; those are left behind, so the findings of the run itself stay and
    // none is counted twice.
    for (Findings::Kind Findings::*kind :
         {&Findings::unreadColumns, &Findings::missingJoinColumns, &Findings::missingFocusColumns,
          &Findings::parentsWithoutObjid, &Findings::primaryKeysWithoutObjid, &Findings::nonIntegerJoinColumns})
        findings_.*kind = std::move(found.*kind);
}
