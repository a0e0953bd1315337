#pragma once

#include "CatalogueColumns.h"
#include "ConnectionEntries.h"
#include "Dictionary.h"
#include "Findings.h"
#include "MessageSink.h"
#include "RelationComments.h"
#include "RelationStatements.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CData;
class OutputSlot;
class ParentForm;
class Recordset;

// The extraction engine: reads the CRM's schema dictionary through its own
// CData and writes the import file of relationship and primary-key
// statements through the program's output slot.
class COrder {
public:
    // Opens the engine's connection (the data source in
    // Module1::strConnectString, with the entries' user id and password),
    // lists the tables of the entries' database type through a connection of
    // its own, and takes the table owner. Never throws for a database
    // failure: the connection outcome is in Module1::strConnectStatus, a
    // table-list failure is shown once through showMessage. The password is
    // not kept.
    COrder(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage);
    ~COrder();
    COrder(const COrder&) = delete;
    COrder& operator=(const COrder&) = delete;

    // Writes the relationship statements into the file named by
    // Module1::strOutputFile (or the one a run holds the slot for) and leaves
    // it open on the output slot. Throws DatabaseError (reading the
    // dictionary; the file is not opened then), OutputError (the file) or
    // RunStopped (the host's pump said stop); on every failure the file is
    // left as it was. A dictionary query that waits (a lock) lets the host's
    // pump run every few milliseconds, and is given up when it says stop.
    void GetInfo();
    // Appends one primary-key statement per listed table ("x" tables only
    // when blnUserTables) and closes the file, on every path. Throws
    // OutputError.
    void WritePKs(bool blnUserTables);

    // A check lists the texts that cannot go into a statement (a line
    // break, a NUL) among its findings and leaves out what holds them; an
    // extraction fails on the first, naming where it is.
    void setCheckOnly(bool checkOnly) noexcept { checkOnly_ = checkOnly; }
    // Whether the findings keep their rows (by default), or are only counted.
    void setFindingsListed(bool listed) noexcept { findingsListed_ = listed; }
    // Whether GetInfo reads the listed tables' columns after the dictionary
    // (SQLColumns, on the engine's connection) and checks the joins and keys
    // against them; not by default. A catalogue that gives none is a
    // finding, never a failure.
    void setColumnsRead(bool read) noexcept { columnsRead_ = read; }
    // Whether GetInfo keeps the dictionary it wrote the statements from,
    // for checkColumnsAfterRun (the window, which reads the columns only
    // when the user asks for them); not by default. Kept until the next
    // GetInfo or releaseRun.
    void setRunKept(bool kept) noexcept { runKept_ = kept; }
    // Whether GetInfo keeps the dictionary's comments on the relations, for
    // a report; not by default.
    void setCommentsKept(bool kept) noexcept { commentsKept_ = kept; }

    ParentForm* parentForm() const noexcept { return parentForm_; }
    void setParentForm(ParentForm* form) noexcept { parentForm_ = form; }

    const std::string& DBAlias() const noexcept { return DBAlias_; }
    void DBAlias(std::string alias) { DBAlias_ = std::move(alias); }

    CData& objData() noexcept { return *objData_; }
    const std::string& strOwner() const noexcept { return strOwner_; }
    // The data source and database type the engine was created for.
    const std::string& dataSource() const noexcept { return dataSource_; }
    const std::string& databaseType() const noexcept { return databaseType_; }
    const std::string& strTableList() const noexcept { return strTableList_; }
    const std::vector<std::string>& colTables() const noexcept { return colTables_; }
    // Why the table list could not be read at creation; empty when it was.
    const std::string& tableListError() const noexcept { return tableListError_; }
    // Whether the creation was given up (the thread's odbc::StopCheck said
    // stop): no table list is read after a login that was given up, and
    // nothing is shown.
    bool stopped() const noexcept { return stopped_; }

    // The relation record: one row of adp_sch_rel_info.
    std::int32_t type_id() const noexcept { return type_id_; }
    void type_id(std::int32_t v) noexcept { type_id_ = v; }
    const std::string& rel_name() const noexcept { return rel_name_; }
    void rel_name(std::string_view v) { rel_name_.assign(v); }
    std::int32_t rel_type() const noexcept { return rel_type_; }
    void rel_type(std::int32_t v) noexcept { rel_type_ = v; }
    const std::string& target_name() const noexcept { return target_name_; }
    void target_name(std::string_view v) { target_name_.assign(v); }
    std::int32_t gen_rel_id() const noexcept { return gen_rel_id_; }
    void gen_rel_id(std::int32_t v) noexcept { gen_rel_id_ = v; }
    std::int32_t spec_rel_id() const noexcept { return spec_rel_id_; }
    void spec_rel_id(std::int32_t v) noexcept { spec_rel_id_ = v; }
    const std::string& inv_rel_name() const noexcept { return inv_rel_name_; }
    void inv_rel_name(std::string_view v) { inv_rel_name_.assign(v); }
    // Any-value properties: a Null is kept as the empty text.
    const std::string& comments() const noexcept { return comments_; }
    void comments(std::optional<std::string_view> v) { comments_.assign(v.value_or(std::string_view())); }
    std::int32_t rel_flags() const noexcept { return rel_flags_; }
    void rel_flags(std::int32_t v) noexcept { rel_flags_ = v; }
    const std::string& rel_phy_name() const noexcept { return rel_phy_name_; }
    void rel_phy_name(std::optional<std::string_view> v) { rel_phy_name_.assign(v.value_or(std::string_view())); }
    const std::string& focus_fldname() const noexcept { return focus_fldname_; }
    void focus_fldname(std::optional<std::string_view> v) { focus_fldname_.assign(v.value_or(std::string_view())); }

    // The name-map record: one row of adp_tbl_name_map.
    std::int32_t name_type_id() const noexcept { return name_type_id_; }
    void name_type_id(std::int32_t v) noexcept { name_type_id_ = v; }
    const std::string& name_type_name() const noexcept { return name_type_name_; }
    void name_type_name(std::string_view v) { name_type_name_.assign(v); }

    // What the latest GetInfo and WritePKs wrote that the database cannot
    // back (the file holds it all the same).
    const Findings& findings() const noexcept { return findings_; }
    // The listed tables' columns as the latest GetInfo read them (NotRead
    // unless asked for).
    const CatalogueColumns& columns() const noexcept { return columns_; }
    // The relations' comments as the latest GetInfo kept them (none unless
    // asked for).
    const RelationComments& relationComments() const noexcept { return relationComments_; }
    // The same, handed over: none are kept here any more.
    RelationComments takeRelationComments() noexcept { return std::move(relationComments_); }

    // After a GetInfo and WritePKs that kept their dictionary and read no
    // columns: reads the listed tables' columns as GetInfo does for a check
    // and checks the run's joins and primary keys against them, adding to
    // findings() what that check finds and to columns() what was read; then
    // nothing more. `keepGoing` is asked between the rows and calls, and
    // every few milliseconds while a call waits; RunStopped once it answers
    // false. A catalogue that gives none, or a failure of the reading, is
    // the one finding that says so.
    void checkColumnsAfterRun(const std::function<bool()>& keepGoing);
    // Lets go of what the run kept for that check.
    void releaseRun() noexcept { runDictionary_.reset(); }

    // Statements written by the latest successful GetInfo and WritePKs.
    std::size_t relationshipStatements() const noexcept { return relationshipStatements_; }
    std::size_t primaryKeyStatements() const noexcept { return primaryKeyStatements_; }

private:
    void LoadTableList(const ConnectionEntries& entries, const MessageSink& showMessage);
    void LoadNameMapRow(const Recordset& rsNameMap);
    void LoadRelationRow(const Recordset& rsRelInfo);
    Dictionary readDictionary();
    void readColumns();
    // Whether WritePKs writes the table's primary key.
    bool writesPrimaryKey(const std::string& table) const;
    void unfitText(const Recordset& rs, const std::string& row, const Dictionary::UnfitText& text);
    void checkTableName(const std::string& name);
    // Lets the host run its events; throws RunStopped when it says stop.
    void pump();

    ParentForm* parentForm_ = nullptr;
    bool checkOnly_ = false;
    bool findingsListed_ = true;
    bool columnsRead_ = false;
    bool runKept_ = false;
    bool commentsKept_ = false;
    std::unique_ptr<CData> objData_;
    OutputSlot& outputSlot_;
    std::string strTableList_;
    std::string strOwner_;
    std::string dataSource_;
    std::string databaseType_;

    std::int32_t type_id_ = 0;
    std::string rel_name_;
    std::int32_t rel_type_ = 0;
    std::string target_name_;
    std::int32_t gen_rel_id_ = 0;
    std::int32_t spec_rel_id_ = 0;
    std::string inv_rel_name_;
    std::string comments_;
    std::int32_t rel_flags_ = 0;
    std::string rel_phy_name_;
    std::string focus_fldname_;
    std::int32_t name_type_id_ = 0;
    std::string name_type_name_;

    std::string DBAlias_;
    std::vector<std::string> colTables_;
    std::string tableListError_;
    bool stopped_ = false;

    Findings findings_;
    CatalogueColumns columns_;
    NamedTables namedTables_;                         // by the latest GetInfo
    std::unique_ptr<const Dictionary> runDictionary_; // of the latest GetInfo, when kept
    bool userTables_ = true;                          // of the latest WritePKs
    RelationComments relationComments_;
    std::size_t relationshipStatements_ = 0;
    std::size_t primaryKeyStatements_ = 0;
};
