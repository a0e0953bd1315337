/* The job floor: what an extraction must do and nothing more. The table
 * list on a second connection of its own, both dictionary queries with
 * every column bound and rows fetched 1,024 at a time, one statement
 * formatted per relation row (in the query's order, a link table's row
 * with one statement of its pair) and a primary key per listed table, the
 * bytes written to a temporary beside the output, synced, renamed over it
 * and the folder synced.
 * Usage: floor_job OUTPUT ALIAS OWNER TABLE_LIST_QUERY DSN [UID [PWD]] */
#include "floor_common.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define ROWS 1024
#define CELL 256
#define OUT_BLOCK (1 << 16)

/* The statements' bytes, written out a block at a time. */
static char out[OUT_BLOCK + 4 * CELL * 8];
static size_t outUsed;
static int outFile = -1;
static size_t outTotal;

static void flush(void)
{
    for (size_t at = 0; at < outUsed;) {
        const ssize_t n = write(outFile, out + at, outUsed - at);
        if (n <= 0) {
            perror("floor: write");
            exit(1);
        }
        at += (size_t)n;
    }
    outTotal += outUsed;
    outUsed = 0;
}

static void put(const char* text, size_t length)
{
    memcpy(out + outUsed, text, length);
    outUsed += length;
}

#define PUT(literal) put(literal, sizeof literal - 1)

static void putText(const char* text)
{
    put(text, strlen(text));
}

static void endLine(void)
{
    PUT("\r\n");
}

static const char* alias;
static const char* owner;

static void qualified(const char* head, const char* prefix, const char* table)
{
    putText(head);
    putText(alias);
    PUT(".");
    putText(owner);
    PUT(".");
    putText(prefix);
    putText(table);
    endLine();
}

/* A statement with its text cells: cells[c][r], lengths[c][r]. */
typedef struct {
    SQLHSTMT handle;
    SQLULEN fetched;
} Query;

static void openQuery(Query* q, SQLHDBC connection, const char* sql)
{
    q->handle = SQL_NULL_HSTMT;
    q->fetched = 0;
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &q->handle), SQL_HANDLE_DBC, connection);
    SQLSetStmtAttr(q->handle, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(q->handle, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWS, 0);
    SQLSetStmtAttr(q->handle, SQL_ATTR_ROWS_FETCHED_PTR, &q->fetched, 0);
    check(SQLExecDirect(q->handle, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, q->handle);
}

static void bindText(Query* q, SQLUSMALLINT column, char (*cells)[CELL], SQLLEN* lengths)
{
    check(SQLBindCol(q->handle, column, SQL_C_CHAR, cells, CELL, lengths), SQL_HANDLE_STMT, q->handle);
}

static void bindInteger(Query* q, SQLUSMALLINT column, SQLINTEGER* values, SQLLEN* lengths)
{
    check(SQLBindCol(q->handle, column, SQL_C_SLONG, values, sizeof(SQLINTEGER), lengths), SQL_HANDLE_STMT, q->handle);
}

static int fetch(Query* q)
{
    const SQLRETURN rc = SQLFetch(q->handle);
    if (rc == SQL_NO_DATA)
        return 0;
    check(rc, SQL_HANDLE_STMT, q->handle);
    return 1;
}

static void closeQuery(Query* q)
{
    SQLFreeHandle(SQL_HANDLE_STMT, q->handle);
}

static const char* cell(char (*cells)[CELL], const SQLLEN* lengths, SQLULEN r)
{
    return lengths[r] == SQL_NULL_DATA ? "" : cells[r];
}

/* The listed tables, kept for their primary keys. */
static char* listed;
static size_t listedUsed, listedRoom;

static void readTableList(SQLHDBC connection, const char* sql)
{
    static char names[ROWS][CELL];
    static SQLLEN lengths[ROWS];
    Query q;
    openQuery(&q, connection, sql);
    bindText(&q, 1, names, lengths);
    while (fetch(&q))
        for (SQLULEN r = 0; r < q.fetched; ++r) {
            const char* name = cell(names, lengths, r);
            const size_t length = strlen(name) + 1;
            if (listedUsed + length > listedRoom) {
                listedRoom = 2 * (listedRoom + length);
                listed = realloc(listed, listedRoom);
            }
            memcpy(listed + listedUsed, name, length);
            listedUsed += length;
        }
    closeQuery(&q);
}

/* The name map by type id, sorted for a binary search. */
typedef struct {
    SQLINTEGER typeId;
    char* name;
} TypeName;
static TypeName* types;
static size_t typeCount, typeRoom;

static int byTypeId(const void* a, const void* b)
{
    const SQLINTEGER x = ((const TypeName*)a)->typeId, y = ((const TypeName*)b)->typeId;
    return x < y ? -1 : x > y;
}

static void readNameMap(SQLHDBC connection, const char* sql)
{
    static SQLINTEGER typeIds[ROWS], flags[ROWS];
    static char names[ROWS][CELL];
    static SQLLEN typeIdLengths[ROWS], flagLengths[ROWS], nameLengths[ROWS];
    Query q;
    openQuery(&q, connection, sql);
    bindInteger(&q, 1, typeIds, typeIdLengths);
    bindInteger(&q, 2, flags, flagLengths);
    bindText(&q, 3, names, nameLengths);
    while (fetch(&q))
        for (SQLULEN r = 0; r < q.fetched; ++r) {
            if (typeCount == typeRoom) {
                typeRoom = 2 * typeRoom + 1024;
                types = realloc(types, typeRoom * sizeof *types);
            }
            types[typeCount].typeId = typeIds[r];
            types[typeCount].name = strdup(cell(names, nameLengths, r));
            ++typeCount;
        }
    closeQuery(&q);
    qsort(types, typeCount, sizeof *types, byTypeId);
}

static const char* typeName(SQLINTEGER typeId)
{
    const TypeName key = {typeId, NULL};
    const TypeName* found = bsearch(&key, types, typeCount, sizeof *types, byTypeId);
    return found ? found->name : "";
}

enum {
    typeId,
    relName,
    relType,
    targetName,
    genRelId,
    specRelId,
    invRelName,
    comments,
    relFlags,
    relPhyName,
    focusFldname,
    relationColumns
};

static void writeRelations(SQLHDBC connection, const char* sql)
{
    static SQLINTEGER integers[relationColumns][ROWS];
    static char texts[relationColumns][ROWS][CELL];
    static SQLLEN lengths[relationColumns][ROWS];
    Query q;
    openQuery(&q, connection, sql);
    for (int c = 0; c < relationColumns; ++c) {
        const int integer = c == typeId || c == relType || c == genRelId || c == specRelId || c == relFlags;
        if (integer)
            bindInteger(&q, (SQLUSMALLINT)(c + 1), integers[c], lengths[c]);
        else
            bindText(&q, (SQLUSMALLINT)(c + 1), texts[c], lengths[c]);
    }
    SQLINTEGER lastType = 0;
    const char* current = NULL;
    while (fetch(&q))
        for (SQLULEN r = 0; r < q.fetched; ++r) {
            const SQLINTEGER kind = integers[relType][r];
            if (kind != 1 && kind != 3 && kind != 5)
                continue;
            if (!current || integers[typeId][r] != lastType) {
                lastType = integers[typeId][r];
                current = typeName(lastType);
            }
            const char* name = cell(texts[relName], lengths[relName], r);
            const char* target = cell(texts[targetName], lengths[targetName], r);
            PUT("CREATE REL ");
            putText(name);
            endLine();
            if (kind == 5) {
                char link[4 * CELL];
                snprintf(link, sizeof link, "mtm_%s%d_%s", current, (int)integers[specRelId][r], target);
                qualified("CHI ", "", link);
                qualified("PAR ", "table_", current);
                PUT("(objid = ");
                putText(name);
                PUT(");");
            } else {
                const int toChild = kind == 1;
                qualified("CHI ", "table_", toChild ? target : current);
                qualified("PAR ", "table_", toChild ? current : target);
                PUT("(objid = ");
                if (integers[relFlags][r] & 1) {
                    putText(cell(texts[relPhyName], lengths[relPhyName], r));
                    PUT(",");
                    endLine();
                    char number[16];
                    put(number, (size_t)snprintf(number, sizeof number, "%d", (int)integers[typeId][r]));
                    PUT(" = ");
                    putText(cell(texts[focusFldname], lengths[focusFldname], r));
                    PUT(");");
                } else {
                    putText(toChild ? cell(texts[invRelName], lengths[invRelName], r) : name);
                    PUT(");");
                }
            }
            endLine();
            endLine();
            if (outUsed >= OUT_BLOCK)
                flush();
        }
    closeQuery(&q);
}

static void writePrimaryKeys(void)
{
    for (size_t at = 0; at < listedUsed; at += strlen(listed + at) + 1) {
        qualified("CREATE PK ", "", listed + at);
        PUT("  COLS (objid);");
        endLine();
        endLine();
        if (outUsed >= OUT_BLOCK)
            flush();
    }
    flush();
}

static void syncOrFail(int fd, const char* what)
{
    if (fsync(fd) != 0) {
        perror(what);
        exit(1);
    }
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s OUTPUT ALIAS OWNER TABLE_LIST_QUERY DSN [UID [PWD]]\n", argv[0]);
        return 2;
    }
    const char* output = argv[1];
    alias = argv[2];
    owner = argv[3];
    const char* tableListQuery = argv[4];
    SQLHENV environment, listEnvironment;
    argv[4] = argv[0];
    SQLHDBC connection = connectTo(argc - 4, argv + 4, &environment);
    SQLHDBC listConnection = connectTo(argc - 4, argv + 4, &listEnvironment);
    readTableList(listConnection, tableListQuery);
    SQLDisconnect(listConnection);

    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.floor-XXXXXX", output);
    outFile = mkstemp(temporary);
    if (outFile < 0) {
        perror("floor: mkstemp");
        return 1;
    }
    readNameMap(connection, nameMapQuery);
    writeRelations(connection, relationQuery);
    SQLDisconnect(connection);
    writePrimaryKeys();
    syncOrFail(outFile, "floor: fsync");
    close(outFile);
    if (rename(temporary, output) != 0) {
        perror("floor: rename");
        return 1;
    }
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", output);
    char* slash = strrchr(folder, '/');
    if (slash)
        *slash = '\0';
    const int folderFd = open(slash ? folder : ".", O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        syncOrFail(folderFd, "floor: fsync folder");
        close(folderFd);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, listConnection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, listEnvironment);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    printf("%zu\n", outTotal);
    return 0;
}
