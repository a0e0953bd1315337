#pragma once

#include <cstddef>
#include <string>

// A synthetic schema dictionary of a given size, as SQL text for SQLite.
struct DictionaryShape {
    int tableTypes = 1000;
    int relationsPerType = 25;
    double focusShare = 0.2;      // of the one-to-many relations
    double manyToManyShare = 0.1; // of all relations
};

struct GeneratedDictionary {
    std::string sql;
    std::size_t nameMapRows = 0;
    std::size_t relationRows = 0;
    std::size_t textBytes = 0; // every value of both tables as text
};

GeneratedDictionary generateDictionary(const DictionaryShape& shape);
