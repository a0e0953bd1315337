#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What an import file will hold that the database cannot back, found while
// the statements are written; the file itself is not changed by them.
struct Findings {
    struct Kind {
        const char* heading;
        std::vector<std::string> rows;
    };

    // Texts that would split or cut their statement (found by a check; an
    // extraction fails on them).
    Kind unfitTexts{"Texts holding a line break or a NUL byte, which an extraction refuses", {}};
    // Relationship statements whose child or parent table (a link table
    // aside) is not in the table list.
    Kind missingTables{"Relationship statements naming a table that is not in the table list", {}};
    // Many-to-many pairs whose link table matched neither candidate name.
    Kind unmatchedLinkTables{"Many-to-many pairs whose link table is in neither form in the table list", {}};
    // Many-to-many rows whose inverse name no relation bears.
    Kind missingInverses{"Many-to-many relations whose inverse name no relation bears", {}};
    // Relation names written more than once.
    Kind repeatedNames{"Relation names written more than once", {}};
    // Relation rows whose type_id is not in the name map.
    Kind unmappedRows{"Relation rows whose type_id is not in adp_tbl_name_map", {}};
    // Relation rows of a rel_type other than 0 to 5.
    Kind unknownKinds{"Relation rows of an unknown rel_type", {}};
    // Information, not a finding: primary keys of tables that no
    // relationship statement names.
    Kind unrelatedPrimaryKeys{"Primary keys of tables that no relationship statement names", {}};

    std::size_t count() const noexcept
    {
        return unfitTexts.rows.size() + missingTables.rows.size() + unmatchedLinkTables.rows.size() +
               missingInverses.rows.size() + repeatedNames.rows.size() + unmappedRows.rows.size() +
               unknownKinds.rows.size();
    }
    // The kinds that count, in the order they are listed.
    std::vector<const Kind*> kinds() const
    {
        return {&unfitTexts,    &missingTables, &unmatchedLinkTables, &missingInverses,
                &repeatedNames, &unmappedRows,  &unknownKinds};
    }
};
