#pragma once

#include <cstddef>
#include <string>

// A synthetic schema dictionary of a given size, as SQL text for SQLite.
struct DictionaryShape {
    int tableTypes = 1000;
    int relationsPerType = 25;
    double focusShare = 0.2;      // of the one-to-many relations
    double manyToManyShare = 0.1; // of all relations
    int hubPairs = 0;             // more pairs between the first type and as many others: a hub table
};

struct GeneratedDictionary {
    std::string sql;
    std::size_t nameMapRows = 0;
    std::size_t relationRows = 0;
    std::size_t textBytes = 0; // every value of both tables as text
};

GeneratedDictionary generateDictionary(const DictionaryShape& shape);
