#pragma once
#include "Schema.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace varnok {

class Database;

// «Журнал изменений»: every insert, update and delete of the documents, their lines, the cash
// book, the reference books, the firm's details and the lock date is recorded by triggers in
// the table JURNAL — whoever writes: the program, varnok-cli, the sqlite3 shell or psql. The
// program only ever reads it and adds to it.
//
// Who and where: on a file the program tells each connection its login and host name (an
// in-memory database attached under a name that carries them, which the triggers read with
// SQLite's own functions, so another tool's write is recorded too, as «неизвестно»); on a
// server the trigger takes the session's role and the workstation the program set for it (or
// the client's address).
//
// On a file each row is sealed in JURNAL_SUM by a checksum over its content and the previous
// row's checksum. SQLite has no hash function that every tool has, so the trigger cannot seal;
// the program seals the rows inside the same action that wrote them (and another tool's rows
// at the program's next write), and checkJournal() walks the chain.

// A table the journal records, and the column that names its document (the header's own key
// for a header, the link for a line; empty for a reference book).
struct JournaledTable {
    QString table;
    QString doc = {};
    QString header = {}; // a line's header table; empty for the header itself and books
    QString title = {};  // how the window names the table
};
const std::vector<JournaledTable> &journaledTables();
const JournaledTable *journaledTable(const QString &table);

SchemaFeature journalFeature();

// The words the journal stores for the three actions.
QString journalInsertText();
QString journalUpdateText();
QString journalDeleteText();
// What the journal says where the user or the workstation is not known.
QString journalUnknownText();

// Who the program says works on the connections it opens from now on (tests set it; the
// program takes the login and the host name).
void setJournalIdentity(const QString &user, const QString &workstation);
QString journalUser();
QString journalWorkstation();

// Seals the rows written since the last sealed one (a file only; nothing on a server).
void sealJournal(Database &db);

// What is wrong with the chain of checksums, the first broken row named; empty when the
// chain holds (or on a server, where the roles cannot change the journal).
QStringList journalProblems(Database &db);

// Which rows to show.
struct JournalFilter {
    QDate from;          // by the moment of the change, days inclusive; invalid: open
    QDate to;
    QString user;        // exact; empty: anyone
    QStringList tables;  // stored names; empty: all
    qint64 doc = 0;      // the document's key (with tables naming its header and lines); 0: any
};
// The rows' condition on JURNAL's columns: the period, tables and document as the program's
// own values, the user as the parameter :SCOPE (bound only when a user is asked for); empty
// when nothing is asked.
QString journalCondition(const JournalFilter &filter);
// The rows' SELECT, oldest first or newest first.
QString journalSelect(const JournalFilter &filter, bool newestFirst = false);
// The tables of a document kind: its header and its lines.
QStringList documentTables(const QString &header);
// Users the journal has seen, sorted.
QStringList journalUsers(Database &db);

} // namespace varnok
