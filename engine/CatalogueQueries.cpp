#include "CatalogueQueries.h"

#include "DatabaseTypes.h"

std::string tableListQuery(const std::string& dbType)
{
    if (dbType == DatabaseType::oracle)
        return "select object_name from ALL_OBJECTS where owner = 'SA' and OBJECT_TYPE='TABLE' and "
               "object_name like 'TABLE_%' and object_name not like 'TABLE_X_%_QVR' order by OBJECT_NAME asc;";
    if (dbType == DatabaseType::msSql)
        return "select name as OBJECT_NAME from sysobjects where xtype = 'U' and name like 'table_%' and "
               "name not like 'table_x_%_qvr' order by OBJECT_NAME";
    return {};
}

std::optional<std::string> tableListSchema(const std::string& dbType)
{
    if (dbType == DatabaseType::oracle)
        return "SA";
    return std::nullopt;
}
