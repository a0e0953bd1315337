#pragma once

// Where each value stands in the rows of the two dictionary queries
// ("Select * from ..."), in the order the dictionary tables define their
// columns.
namespace NameMapColumn {
enum : int { type_id = 0, type_flags = 1, type_name = 2 };
}

namespace RelationColumn {
enum : int {
    type_id = 0,
    rel_name = 1,
    rel_type = 2,
    target_name = 3,
    gen_rel_id = 4,
    spec_rel_id = 5,
    inv_rel_name = 6,
    comments = 7,
    rel_flags = 8,
    rel_phy_name = 9,
    focus_fldname = 10,
};
}
