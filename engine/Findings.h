#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What an import file will hold that the database cannot back, found while
// the statements are written; the file itself is not changed by them.
struct Findings {
    struct Kind {
        explicit Kind(const char* title, bool onlyInformation = false)
            : heading(title),
              information(onlyInformation) { }

        const char* heading;
        bool information;              // information, not a finding: not counted
        std::vector<std::string> rows; // when listed
        std::size_t found = 0;
    };

    // Whether each finding's row is kept, or only counted.
    bool listed = true;
    // Counts a finding of the kind, and keeps the row `makeRow` gives when listed.
    template <typename MakeRow>
    void note(Kind& kind, MakeRow&& makeRow)
    {
        ++kind.found;
        if (listed)
            kind.rows.push_back(makeRow());
    }

    // Texts that would split or cut their statement (found by a check; an
    // extraction fails on them).
    Kind unfitTexts{"Texts holding a line break or a NUL byte, which an extraction refuses"};
    // Relationship statements whose child or parent table (a link table
    // aside) is not in the table list.
    Kind missingTables{"Relationship statements naming a table that is not in the table list"};
    // Many-to-many pairs whose link table matched neither candidate name.
    Kind unmatchedLinkTables{"Many-to-many pairs whose link table is in neither form in the table list"};
    // Many-to-many rows whose inverse name no relation bears.
    Kind missingInverses{"Many-to-many relations whose inverse name no relation bears"};
    // Relation names written more than once.
    Kind repeatedNames{"Relation names written more than once"};
    // Relation rows whose type_id is not in the name map.
    Kind unmappedRows{"Relation rows whose type_id is not in adp_tbl_name_map"};
    // Relation rows of a rel_type other than 0 to 5.
    Kind unknownKinds{"Relation rows of an unknown rel_type"};

    // Found against the catalogue's columns, when they are read (a check, a
    // report). Columns it could not give: one row for the whole catalogue
    // (no SQLColumns, a failure, nothing given) or one a listed table.
    Kind unreadColumns{"Columns the catalogue did not give, so the joins were not checked against them"};
    // Joins whose child column the child table does not have.
    Kind missingJoinColumns{"Joins whose child column is not a column of the child table"};
    // Focus joins whose pointer or type column the child table does not have.
    Kind missingFocusColumns{"Focus joins whose pointer or type column is not a column of the child table"};
    // Parent tables without objid, with how many statements name them so.
    Kind parentsWithoutObjid{"Parent tables without an objid column"};
    // Tables of primary-key statements without objid.
    Kind primaryKeysWithoutObjid{"Primary keys of tables without an objid column"};

    // Information, not a finding: primary keys of tables that no
    // relationship statement names.
    Kind unrelatedPrimaryKeys{"Primary keys of tables that no relationship statement names", true};
    // Information: join columns of another type than an integer one where
    // the parent's objid is an integer.
    Kind nonIntegerJoinColumns{"Join columns of a type other than an integer, where the parent's objid is one", true};

    std::size_t count() const noexcept
    {
        std::size_t found = 0;
        for (const Kind* kind : kinds())
            if (!kind->information)
                found += kind->found;
        return found;
    }
    // Every kind in the order they are listed: the findings, then the
    // kinds of information.
    std::vector<const Kind*> kinds() const
    {
        return {&unfitTexts,           &missingTables,        &unmatchedLinkTables, &missingInverses,
                &repeatedNames,        &unmappedRows,         &unknownKinds,        &unreadColumns,
                &missingJoinColumns,   &missingFocusColumns,  &parentsWithoutObjid, &primaryKeysWithoutObjid,
                &unrelatedPrimaryKeys, &nonIntegerJoinColumns};
    }
};
