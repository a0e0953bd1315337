/* What both floor readers share: the two dictionary queries, a connection,
 * and a checked call that ends the program with the driver's message. */
#ifndef FLOOR_COMMON_H
#define FLOOR_COMMON_H

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>

static const char* const nameMapQuery = "Select * from adp_tbl_name_map";
static const char* const relationQuery = "Select * from adp_sch_rel_info order by type_id ASC";

static void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    fprintf(stderr, "floor: %s %s\n", state, message);
    exit(1);
}

static SQLHDBC connectTo(int argc, char** argv, SQLHENV* environment)
{
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s DSN [UID [PWD]]\n", argv[0]);
        exit(2);
    }
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, environment);
    SQLSetEnvAttr(*environment, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *environment, &connection);
    const char* uid = argc > 2 ? argv[2] : "";
    const char* pwd = argc > 3 ? argv[3] : "";
    check(SQLConnect(connection, (SQLCHAR*)argv[1], SQL_NTS, (SQLCHAR*)uid, SQL_NTS, (SQLCHAR*)pwd, SQL_NTS),
          SQL_HANDLE_DBC, connection);
    return connection;
}

// Connects, reads the name map and then the relations with `readQuery`, and
// prints how many bytes of values it read.
static inline int readBothQueries(int argc, char** argv, size_t (*readQuery)(SQLHDBC, const char*))
{
    SQLHENV environment;
    SQLHDBC connection = connectTo(argc, argv, &environment);
    const size_t bytes = readQuery(connection, nameMapQuery) + readQuery(connection, relationQuery);
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    printf("%zu\n", bytes);
    return 0;
}

#endif
