/* The reading floor: both dictionary queries through ODBC, every cell read
 * with SQLGetData as text and thrown away. What no extraction can beat while
 * it reads cell by cell.  Usage: floor_getdata DSN [UID [PWD]] */
#include "floor_common.h"

static size_t readQuery(SQLHDBC connection, const char* sql)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement), SQL_HANDLE_DBC, connection);
    check(SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, statement);
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement);
    char piece[4096];
    size_t bytes = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(statement)) != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, statement);
        for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
            for (;;) {
                SQLLEN indicator = 0;
                rc = SQLGetData(statement, c, SQL_C_CHAR, piece, sizeof piece, &indicator);
                if (rc == SQL_NO_DATA)
                    break;
                check(rc, SQL_HANDLE_STMT, statement);
                if (indicator != SQL_NULL_DATA)
                    bytes += indicator == SQL_NO_TOTAL || (size_t)indicator >= sizeof piece ? sizeof piece - 1
                                                                                          : (size_t)indicator;
                if (rc == SQL_SUCCESS)
                    break;
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return bytes;
}

int main(int argc, char** argv)
{
    return readBothQueries(argc, argv, readQuery);
}
