#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace varnok {

class Database;

// One warehouse document kind, described as data: its tables, the ledger rows a posting
// writes, its cap, what its journal shows. One posting routine, one journal and one document
// window serve every kind; a kind adds code only where it differs (the stocktaking's fill and
// book quantities, the transfer's receiving product).
struct StockDocKind {
    enum class Id { Stocktaking, WriteOff, Transfer, ReturnIn, ReturnOut };
    Id id;
    QString name;     // as varnok-cli and the settings name it: "inv", "spis", "perem"
    QString title;    // «Инвентаризация»
    QString docTable, docKey, dateField, numberField;
    QString lineTable, lineKey;
    QString quantityField; // the quantity the user types on a line
    // The ledger rows a posting writes for each line: the kind, the product column of the line
    // and the signed quantity (SQL over the line L).
    struct Move {
        QString kind, product, quantity;
    };
    std::vector<Move> moves;
    // Whether a posting refuses to take out more than is on hand at the document's date.
    bool capped = false;
    // The journal's columns besides the date, number and «Проведён»: field, title.
    std::vector<std::pair<QString, QString>> journalColumns;
    // The sum a journal row shows (SQL over the lines L of one document).
    QString sumSql;

    QStringList ledgerKinds() const;
};

const StockDocKind &stocktakingKind();
const StockDocKind &writeOffKind();
const StockDocKind &transferKind();
const StockDocKind &returnInKind();  // «Возврат от покупателя» (see Returns.h)
const StockDocKind &returnOutKind(); // «Возврат поставщику»
const std::vector<const StockDocKind *> &stockDocKinds();
const StockDocKind *stockDocKind(const QString &name);

// The write-off reasons offered first; the user's own (PRICH_SPIS) follow them.
QStringList standardWriteOffReasons();
QStringList writeOffReasons(Database &db);

// The dates a document may carry: what the date fields and the reports hold.
bool stockDateInRange(const QDate &d);

// What a posting does when goods of a stocktaking moved after its date and time.
enum class MovedGoods {
    Ask,         // post nothing, return their names so that the user chooses
    KeepCounted, // the book quantities as of the document's date and time, the later movements stay
    TakeNewBook, // the count already holds the later movements: the book is all the ledger has
};

struct PostOutcome {
    bool posted = false;
    QStringList moved; // with MovedGoods::Ask: the goods that moved after the count
};

// Posts the document as one action: checks it, writes its ledger rows dated the document's
// date and moves «Остаток» by them, marks it posted. `seenPosted`: whether the caller's copy of
// the header showed it posted; another workstation's change since is refused with «Запись
// изменена другим пользователем». Throws DataError with the Russian message of a refusal, the
// database unchanged.
PostOutcome postStockDocument(Database &db, const StockDocKind &kind, qint64 doc,
                              MovedGoods moved = MovedGoods::Ask, std::optional<bool> seenPosted = {});
// Takes the document's ledger rows back and moves «Остаток» back by them, as one action.
void unpostStockDocument(Database &db, const StockDocKind &kind, qint64 doc, std::optional<bool> seenPosted = {});
bool isPosted(Database &db, const StockDocKind &kind, qint64 doc);
// Refuses (DataError) a change of a posted document's lines or header.
void checkDraft(Database &db, const StockDocKind &kind, qint64 doc);
// The number a new document of the table takes: one after the largest whole number among its
// documents' numbers (1 for the first), so a deleted one never makes two with one number.
QString nextDocumentNumber(Database &db, const QString &table, const QString &numberField);
// Refuses (DataError) the deletion of a posted document.
void checkDeletable(Database &db, const StockDocKind &k, qint64 doc);
// Deletes a draft document with its lines; a posted one is refused.
void deleteStockDocument(Database &db, const StockDocKind &kind, qint64 doc);

// «Заполнить»: one line per product of the stocktaking's warehouse (all its groups, or the
// groups marked SEL = 'Y' when VSE_GROUP is not '+'), not yet on it, with the book quantity
// as of the document's date and time from the ledger and the purchase price; lines already
// there get their book quantity anew, their counted quantity kept. Returns the lines added.
int fillStocktaking(Database &db, qint64 doc);
// The lines' book quantities as of the stocktaking's date and time anew, with their differences:
// what «Заполнить» does to the lines already there, without adding any. A posted one is refused.
void refreshBookQuantities(Database &db, qint64 doc);
// A line for one product (a code or a scanner found it, or it was not on the list), with its
// book quantity as of the document's date and time (0 for a product the warehouse never had);
// returns the line's key, or the existing line's.
qint64 addStocktakingLine(Database &db, qint64 doc, qint64 idTovar);
// The book quantity of a product as of a moment (the ledger rows dated before the date, and
// those of the date written by the time).
double bookQuantity(Database &db, qint64 idTovar, const QDate &date, const QString &time);
// What is on hand at the end of a date.
double quantityAt(Database &db, qint64 idTovar, const QDate &date);

} // namespace varnok
