/* The lower reading floor: both dictionary queries through ODBC with every
 * column bound (integers as integers, texts into 256-byte cells) and rows
 * fetched 1,024 at a time, the data thrown away.
 * Usage: floor_bound DSN [UID [PWD]] */
#include "floor_common.h"

#define ROWS 1024
#define CELL 256
#define MAX_COLUMNS 32

static size_t readQuery(SQLHDBC connection, const char* sql)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement), SQL_HANDLE_DBC, connection);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
    /* Each SQLFetch can now fill up to 1,024 rows; the driver stores the actual number in
       `fetched`, as the last block may be shorter. */
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWS, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    check(SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, statement);
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement);
    /* The buffers have room for 32 columns; further ones stay unbound and uncounted. */
    if (columns > MAX_COLUMNS)
        columns = MAX_COLUMNS;
    /* Static, because 32 x 1,024 x 256 bytes make 8 MiB, too much for a usual stack. */
    static char cells[MAX_COLUMNS][ROWS][CELL];
    static SQLLEN lengths[MAX_COLUMNS][ROWS];
    int integer[MAX_COLUMNS] = {0};
    for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
        SQLULEN size = 0;
        SQLCHAR name[128];
        check(SQLDescribeCol(statement, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, statement);
        integer[c - 1] = type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT;
        /* Under column-wise binding the integers of a column lie 4 bytes apart at the start of its
           block, texts CELL bytes apart. */
        check(SQLBindCol(statement, c, integer[c - 1] ? SQL_C_SLONG : SQL_C_CHAR, cells[c - 1],
                         integer[c - 1] ? sizeof(SQLINTEGER) : CELL, lengths[c - 1]),
              SQL_HANDLE_STMT, statement);
    }
    size_t bytes = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(statement)) != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, statement);
        /* A length is that of the whole value, even when its cell holds less: a text of 300 bytes
           counts as 255, since the terminator takes the cell's last byte. SQL_NO_TOTAL is
           negative, becomes a huge size_t and counts as 255 too. */
        for (SQLULEN r = 0; r < fetched; ++r)
            for (int c = 0; c < columns; ++c)
                if (lengths[c][r] != SQL_NULL_DATA)
                    bytes += integer[c] ? sizeof(SQLINTEGER) : (size_t)lengths[c][r] < CELL ? (size_t)lengths[c][r] : CELL - 1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return bytes;
}

int main(int argc, char** argv)
{
    return readBothQueries(argc, argv, readQuery);
}
