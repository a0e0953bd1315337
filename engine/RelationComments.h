#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// The dictionary's comments on its relations (adp_sch_rel_info.comments) by
// relation name, kept for a report only: the names whose rows have one. A
// name that several rows bear keeps the first comment given. Looked up by
// any text, without a copy of it.
struct RelationNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using RelationComments = std::unordered_map<std::string, std::string, RelationNameHash, std::equal_to<>>;
