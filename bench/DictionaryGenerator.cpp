#include "DictionaryGenerator.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

class SqlBuilder {
public:
    explicit SqlBuilder(GeneratedDictionary& out) : out_(out) { }

    void row(const char* table, const std::vector<std::string>& values, const std::vector<bool>& quoted)
    {
        out_.sql += "INSERT INTO ";
        out_.sql += table;
        out_.sql += " VALUES (";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                out_.sql += ',';
            if (values[i] == "NULL" && quoted[i]) {
                out_.sql += "NULL";
                continue;
            }
            out_.textBytes += values[i].size();
            if (quoted[i])
                out_.sql += '\'' + values[i] + '\'';
            else
                out_.sql += values[i];
        }
        out_.sql += ");\n";
    }

private:
    GeneratedDictionary& out_;
};

std::string typeName(int t)
{
    return "crm_entity" + std::to_string(t);
}

} // namespace

GeneratedDictionary generateDictionary(const DictionaryShape& shape)
{
    GeneratedDictionary out;
    out.sql = "BEGIN;\n"
              "CREATE TABLE adp_tbl_name_map (type_id INTEGER, type_flags INTEGER, type_name VARCHAR(80));\n"
              "CREATE TABLE adp_sch_rel_info (type_id INTEGER, rel_name VARCHAR(80), rel_type INTEGER, "
              "target_name VARCHAR(80), gen_rel_id INTEGER, spec_rel_id INTEGER, inv_rel_name VARCHAR(80), "
              "comments VARCHAR(255), rel_flags INTEGER, rel_phy_name VARCHAR(80), focus_fldname VARCHAR(80));\n";
    SqlBuilder sql(out);
    const std::vector<bool> nameMapQuoted{false, false, true};
    const std::vector<bool> relationQuoted{false, true, false, true, false, false, true, true, false, true, true};

    for (int t = 0; t < shape.tableTypes; ++t) {
        sql.row("adp_tbl_name_map", {std::to_string(t), "0", typeName(t)}, nameMapQuoted);
        ++out.nameMapRows;
    }

    // Relations come in pairs, one row on each side, so that every relation
    // has its inverse; each type originates half of its rows.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::vector<std::vector<std::vector<std::string>>> rowsByType(static_cast<std::size_t>(shape.tableTypes));
    // The child's columns that the joins name: its pointer, or a focus
    // join's pointer and type columns.
    std::vector<std::vector<std::string>> joinColumns(static_cast<std::size_t>(shape.tableTypes));
    int lastSpecRelId = 0;
    const int pairsPerType = (shape.relationsPerType + 1) / 2;
    for (int t = 0; t < shape.tableTypes; ++t) {
        const int pairs = pairsPerType + (t == 0 ? shape.hubPairs : 0);
        for (int k = 0; k < pairs; ++k) {
            // The hub's own pairs reach the types after the ones its usual pairs do.
            const int u = k < pairsPerType ? (t + 1 + k * 7) % shape.tableTypes
                                           : (1 + pairsPerType * 7 + (k - pairsPerType) * 3) % shape.tableTypes;
            const std::string a = typeName(t), b = typeName(u);
            const std::string forward = a + "2" + b + "_" + std::to_string(k);
            const std::string inverse = b + "2" + a + "_" + std::to_string(k);
            const bool manyToMany = share(random) < shape.manyToManyShare;
            const bool focus = !manyToMany && share(random) < shape.focusShare;
            const std::string flags = focus ? "1" : "0";
            const std::string phy = focus ? "focus_" + std::to_string(k) : "NULL";
            const std::string fld = focus ? "focus_type" : "NULL";
            const std::string comments = k % 2 ? "generated relation " + std::to_string(k) : "NULL";
            const int specA = ++lastSpecRelId, specB = ++lastSpecRelId;
            rowsByType[static_cast<std::size_t>(t)].push_back({std::to_string(t), forward, manyToMany ? "5" : "1", b,
                                                               "0", std::to_string(specA), inverse, comments, flags,
                                                               phy, fld});
            rowsByType[static_cast<std::size_t>(u)].push_back({std::to_string(u), inverse, manyToMany ? "5" : "3", a,
                                                               "0", std::to_string(specB), forward, comments, flags,
                                                               phy, fld});
            auto& columns = joinColumns[static_cast<std::size_t>(u)];
            for (const std::string& column : focus ? std::vector{phy, fld} : std::vector{inverse})
                if (!manyToMany && std::find(columns.begin(), columns.end(), column) == columns.end())
                    columns.push_back(column);
        }
    }
    for (const auto& rows : rowsByType)
        for (const auto& values : rows) {
            sql.row("adp_sch_rel_info", values, relationQuoted);
            ++out.relationRows;
        }
    for (int t = 0; t < shape.tableTypes; ++t) {
        out.sql += "CREATE TABLE table_" + typeName(t) + " (objid INTEGER";
        for (const std::string& column : joinColumns[static_cast<std::size_t>(t)])
            out.sql += ", " + column + " INTEGER";
        out.sql += ");\n";
    }
    out.sql += "COMMIT;\n";
    return out;
}
