// The server's client library, libpq, loaded when the program first talks to a server rather
// than at every start: with its own dependencies (Kerberos, LDAP, TLS) it is some thirty
// libraries that a program working on a file would map and link for nothing. Every libpq
// function the program calls is defined here under its own name and passes the call on to the
// library, opened on the first call; one the program starts to use is added to the list below.
#include "DataError.h"

#include <QString>
#include <dlfcn.h>
#include <libpq-fe.h>

namespace {

// The handle is a function-local static, so dlopen runs once, even when several threads arrive
// together, and a failure is remembered as well: the static keeps null and every later call throws
// again without another attempt. A library installed meanwhile is therefore found only after a
// restart.
void *library() {
    // The name carries the ABI number because the runtime package installs that one; the bare
    // libpq.so comes with the development files. RTLD_NOW resolves the library's function
    // references here, so a broken installation fails at the open and not in the middle of a
    // query.
    static void *const handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror hands out its message once and then returns null. A later call that meets the
        // remembered null handle may get none, hence the empty text further down.
        const char *why = ::dlerror();
        throw varnok::DataError(
            QStringLiteral("Для работы с базой данных на сервере нужна библиотека libpq "
                           "(пакет libpq5), а она не найдена."),
            varnok::DataErrorKind::Other, QString::fromLocal8Bit(why ? why : ""));
    }
    return handle;
}

// Addresses from here are kept for the life of the process, which holds because the handle is
// never closed.
void *symbol(const char *name) {
    // Looking in this handle, not in the global scope, matters: a global search could find the
    // program's own function of the same name, which would then call itself. library() throws
    // first, so a missing library is never reported as a missing function.
    void *f = ::dlsym(library(), name);
    if (!f)
        throw varnok::DataError(
            QStringLiteral("Библиотека libpq слишком старая: в ней нет функции %1. Обновите "
                           "пакет libpq5.")
                .arg(QLatin1String(name)));
    return f;
}

} // namespace

// The library's function of that name, looked up once.
#define VARNOK_PQ(name)                                                                            \
    ([]() -> decltype(&::name) {                                                                   \
        static const auto f = reinterpret_cast<decltype(&::name)>(symbol(#name));                  \
        return f;                                                                                  \
    }())

// Each expansion of the macro is a separate lambda with its own static pointer, so a name is
// looked up on its first use and later calls cost one indirect call. If the lookup throws, the
// static stays unset and the next call tries again. The definition takes its C linkage from the
// header's declaration; a different parameter list would make an overload, and decltype(&::name)
// would no longer compile.
PGconn *PQconnectdb(const char *conninfo) {
    return VARNOK_PQ(PQconnectdb)(conninfo);
}
PGconn *PQconnectdbParams(const char *const *keywords, const char *const *values,
                          int expand_dbname) {
    return VARNOK_PQ(PQconnectdbParams)(keywords, values, expand_dbname);
}
void PQfinish(PGconn *conn) {
    VARNOK_PQ(PQfinish)(conn);
}
void PQreset(PGconn *conn) {
    VARNOK_PQ(PQreset)(conn);
}
ConnStatusType PQstatus(const PGconn *conn) {
    return VARNOK_PQ(PQstatus)(conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn *conn) {
    return VARNOK_PQ(PQtransactionStatus)(conn);
}
// The text belongs to the connection: callers copy it before the next operation and never free it.
char *PQerrorMessage(const PGconn *conn) {
    return VARNOK_PQ(PQerrorMessage)(conn);
}
int PQsocket(const PGconn *conn) {
    return VARNOK_PQ(PQsocket)(conn);
}
char *PQuser(const PGconn *conn) {
    return VARNOK_PQ(PQuser)(conn);
}
char *PQdb(const PGconn *conn) {
    return VARNOK_PQ(PQdb)(conn);
}
char *PQhost(const PGconn *conn) {
    return VARNOK_PQ(PQhost)(conn);
}
char *PQport(const PGconn *conn) {
    return VARNOK_PQ(PQport)(conn);
}
int PQserverVersion(const PGconn *conn) {
    return VARNOK_PQ(PQserverVersion)(conn);
}
const char *PQparameterStatus(const PGconn *conn, const char *paramName) {
    return VARNOK_PQ(PQparameterStatus)(conn, paramName);
}
int PQbackendPID(const PGconn *conn) {
    return VARNOK_PQ(PQbackendPID)(conn);
}
// Both outputs are allocated by the library: the options go back through PQconninfoFree, the
// message through PQfreemem.
PQconninfoOption *PQconninfoParse(const char *conninfo, char **errmsg) {
    return VARNOK_PQ(PQconninfoParse)(conninfo, errmsg);
}
PQconninfoOption *PQconninfo(PGconn *conn) {
    return VARNOK_PQ(PQconninfo)(conn);
}
void PQconninfoFree(PQconninfoOption *connOptions) {
    VARNOK_PQ(PQconninfoFree)(connOptions);
}
// Needs no connection, so this can be the call that first opens the library.
PQconninfoOption *PQconndefaults(void) {
    return VARNOK_PQ(PQconndefaults)();
}
PGresult *PQexec(PGconn *conn, const char *query) {
    return VARNOK_PQ(PQexec)(conn, query);
}
// The parameter arrays pass through uncopied and must each hold nParams entries, unless the array
// pointer is null; a null entry in paramValues is an SQL NULL.
PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths,
                       const int *paramFormats, int resultFormat) {
    return VARNOK_PQ(PQexecParams)(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                   paramFormats, resultFormat);
}
PGresult *PQprepare(PGconn *conn, const char *stmtName, const char *query, int nParams,
                    const Oid *paramTypes) {
    return VARNOK_PQ(PQprepare)(conn, stmtName, query, nParams, paramTypes);
}
PGresult *PQexecPrepared(PGconn *conn, const char *stmtName, int nParams,
                         const char *const *paramValues, const int *paramLengths,
                         const int *paramFormats, int resultFormat) {
    return VARNOK_PQ(PQexecPrepared)(conn, stmtName, nParams, paramValues, paramLengths,
                                     paramFormats, resultFormat);
}
PGresult *PQdescribePrepared(PGconn *conn, const char *stmt) {
    return VARNOK_PQ(PQdescribePrepared)(conn, stmt);
}
// Returns 1 once the query is handed over, 0 on failure; the outcome comes from PQgetResult.
int PQsendQuery(PGconn *conn, const char *query) {
    return VARNOK_PQ(PQsendQuery)(conn, query);
}
int PQsendQueryParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                      const char *const *paramValues, const int *paramLengths,
                      const int *paramFormats, int resultFormat) {
    return VARNOK_PQ(PQsendQueryParams)(conn, command, nParams, paramTypes, paramValues,
                                        paramLengths, paramFormats, resultFormat);
}
int PQsendPrepare(PGconn *conn, const char *stmtName, const char *query, int nParams,
                  const Oid *paramTypes) {
    return VARNOK_PQ(PQsendPrepare)(conn, stmtName, query, nParams, paramTypes);
}
int PQsendQueryPrepared(PGconn *conn, const char *stmtName, int nParams,
                        const char *const *paramValues, const int *paramLengths,
                        const int *paramFormats, int resultFormat) {
    return VARNOK_PQ(PQsendQueryPrepared)(conn, stmtName, nParams, paramValues, paramLengths,
                                          paramFormats, resultFormat);
}
// Callers repeat this until it returns null, outside pipeline mode, before sending the next
// command, and pass each result to PQclear.
PGresult *PQgetResult(PGconn *conn) {
    return VARNOK_PQ(PQgetResult)(conn);
}
int PQisBusy(PGconn *conn) {
    return VARNOK_PQ(PQisBusy)(conn);
}
int PQconsumeInput(PGconn *conn) {
    return VARNOK_PQ(PQconsumeInput)(conn);
}
// Takes effect only between a send and the first PQgetResult for it.
int PQsetSingleRowMode(PGconn *conn) {
    return VARNOK_PQ(PQsetSingleRowMode)(conn);
}
// The pipeline functions are younger than the library's ABI number. An older libpq.so.5 still
// opens and serves the other calls; the missing name is reported only when one of these is called.
int PQenterPipelineMode(PGconn *conn) {
    return VARNOK_PQ(PQenterPipelineMode)(conn);
}
int PQexitPipelineMode(PGconn *conn) {
    return VARNOK_PQ(PQexitPipelineMode)(conn);
}
int PQpipelineSync(PGconn *conn) {
    return VARNOK_PQ(PQpipelineSync)(conn);
}
PGpipelineStatus PQpipelineStatus(const PGconn *conn) {
    return VARNOK_PQ(PQpipelineStatus)(conn);
}
int PQsendFlushRequest(PGconn *conn) {
    return VARNOK_PQ(PQsendFlushRequest)(conn);
}
// 0 means all is sent, 1 that data is still waiting, -1 a failure, so the result is not a plain
// success flag.
int PQflush(PGconn *conn) {
    return VARNOK_PQ(PQflush)(conn);
}
int PQsetnonblocking(PGconn *conn, int arg) {
    return VARNOK_PQ(PQsetnonblocking)(conn, arg);
}
// Null when nothing is waiting; otherwise the caller frees the notification with PQfreemem.
PGnotify *PQnotifies(PGconn *conn) {
    return VARNOK_PQ(PQnotifies)(conn);
}
// The library calls proc directly, so arg must stay valid while the processor is set.
PQnoticeProcessor PQsetNoticeProcessor(PGconn *conn, PQnoticeProcessor proc, void *arg) {
    return VARNOK_PQ(PQsetNoticeProcessor)(conn, proc, arg);
}
PQnoticeReceiver PQsetNoticeReceiver(PGconn *conn, PQnoticeReceiver proc, void *arg) {
    return VARNOK_PQ(PQsetNoticeReceiver)(conn, proc, arg);
}
PGcancel *PQgetCancel(PGconn *conn) {
    return VARNOK_PQ(PQgetCancel)(conn);
}
void PQfreeCancel(PGcancel *cancel) {
    VARNOK_PQ(PQfreeCancel)(cancel);
}
int PQcancel(PGcancel *cancel, char *errbuf, int errbufsize) {
    return VARNOK_PQ(PQcancel)(cancel, errbuf, errbufsize);
}
ExecStatusType PQresultStatus(const PGresult *res) {
    return VARNOK_PQ(PQresultStatus)(res);
}
char *PQresStatus(ExecStatusType status) {
    return VARNOK_PQ(PQresStatus)(status);
}
char *PQresultErrorMessage(const PGresult *res) {
    return VARNOK_PQ(PQresultErrorMessage)(res);
}
char *PQresultErrorField(const PGresult *res, int fieldcode) {
    return VARNOK_PQ(PQresultErrorField)(res, fieldcode);
}
int PQntuples(const PGresult *res) {
    return VARNOK_PQ(PQntuples)(res);
}
int PQnfields(const PGresult *res) {
    return VARNOK_PQ(PQnfields)(res);
}
char *PQfname(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQfname)(res, field_num);
}
// Gives -1 for an unknown name. An unquoted name is folded to lower case first, so TOVAR finds the
// column tovar.
int PQfnumber(const PGresult *res, const char *field_name) {
    return VARNOK_PQ(PQfnumber)(res, field_name);
}
Oid PQftable(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQftable)(res, field_num);
}
// Counts table columns from 1, with 0 for an expression, while field_num counts from 0.
int PQftablecol(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQftablecol)(res, field_num);
}
Oid PQftype(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQftype)(res, field_num);
}
int PQfmod(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQfmod)(res, field_num);
}
int PQfsize(const PGresult *res, int field_num) {
    return VARNOK_PQ(PQfsize)(res, field_num);
}
// An SQL NULL comes back as an empty string, so PQgetisnull must tell the two apart. The pointer
// leads into the result and dies with PQclear.
char *PQgetvalue(const PGresult *res, int tup_num, int field_num) {
    return VARNOK_PQ(PQgetvalue)(res, tup_num, field_num);
}
int PQgetlength(const PGresult *res, int tup_num, int field_num) {
    return VARNOK_PQ(PQgetlength)(res, tup_num, field_num);
}
int PQgetisnull(const PGresult *res, int tup_num, int field_num) {
    return VARNOK_PQ(PQgetisnull)(res, tup_num, field_num);
}
char *PQcmdStatus(PGresult *res) {
    return VARNOK_PQ(PQcmdStatus)(res);
}
char *PQcmdTuples(PGresult *res) {
    return VARNOK_PQ(PQcmdTuples)(res);
}
Oid PQoidValue(const PGresult *res) {
    return VARNOK_PQ(PQoidValue)(res);
}
void PQclear(PGresult *res) {
    VARNOK_PQ(PQclear)(res);
}
// Memory allocated by the library goes back through its own free function.
void PQfreemem(void *ptr) {
    VARNOK_PQ(PQfreemem)(ptr);
}
char *PQescapeLiteral(PGconn *conn, const char *str, size_t len) {
    return VARNOK_PQ(PQescapeLiteral)(conn, str, len);
}
char *PQescapeIdentifier(PGconn *conn, const char *str, size_t len) {
    return VARNOK_PQ(PQescapeIdentifier)(conn, str, len);
}
// The target needs 2 * length + 1 bytes: three quotes double to six, plus the closing zero, makes
// seven.
size_t PQescapeStringConn(PGconn *conn, char *to, const char *from, size_t length, int *error) {
    return VARNOK_PQ(PQescapeStringConn)(conn, to, from, length, error);
}
unsigned char *PQescapeByteaConn(PGconn *conn, const unsigned char *from, size_t from_length,
                                 size_t *to_length) {
    return VARNOK_PQ(PQescapeByteaConn)(conn, from, from_length, to_length);
}
unsigned char *PQunescapeBytea(const unsigned char *strtext, size_t *retbuflen) {
    return VARNOK_PQ(PQunescapeBytea)(strtext, retbuflen);
}
char *PQencryptPasswordConn(PGconn *conn, const char *passwd, const char *user,
                            const char *algorithm) {
    return VARNOK_PQ(PQencryptPasswordConn)(conn, passwd, user, algorithm);
}
int PQclientEncoding(const PGconn *conn) {
    return VARNOK_PQ(PQclientEncoding)(conn);
}
int PQsetClientEncoding(PGconn *conn, const char *encoding) {
    return VARNOK_PQ(PQsetClientEncoding)(conn, encoding);
}
PGPing PQping(const char *conninfo) {
    return VARNOK_PQ(PQping)(conninfo);
}
// The two arrays run in parallel and end at the first null keyword.
PGPing PQpingParams(const char *const *keywords, const char *const *values, int expand_dbname) {
    return VARNOK_PQ(PQpingParams)(keywords, values, expand_dbname);
}
// Reports the library loaded at run time, which may differ from the header compiled against.
int PQlibVersion(void) {
    return VARNOK_PQ(PQlibVersion)();
}
