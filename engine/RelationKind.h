#pragma once

#include <cstdint>

// The kinds of relation (adp_sch_rel_info.rel_type) that write statements;
// every other value writes nothing.
enum RelationKind : std::int32_t {
    relationToChild = 1,   // the target table is the child, the row's table the parent
    relationToParent = 3,  // the row's table is the child, the target table the parent
    relationManyToMany = 5 // a pair of statements through a link table
};

// Bit of rel_flags: the join carries the child's pointer and type columns.
inline constexpr std::int32_t focusRelationBit = 1;
