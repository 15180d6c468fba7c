// One workstation of the several-workstations test: posts, edits and deletes random sales and
// receipt lines, cash entries and header numbers in the shared books, through the data modules
// and their rules, and logs each action before it starts and once it has ended.
//
//   workstation_worker ID STEPS SEED LOG     (the database: the alias VARNOK_DB)
#include "SharedBooks.h"
#include "RunAction.h"
#include "StockDocuments.h"
#include "Workstation.h"

#include <QCoreApplication>
#include <QFile>
#include <clocale>
#include <cstdio>
#include <random>

using namespace varnok;
using namespace varnok::testing;

namespace {

const QString changedByOther = QStringLiteral("Запись изменена другим пользователем");

struct Worker {
    Workstation &w;
    std::mt19937 rng;
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // A few products sell far more than the rest.
    int product()
    {
        static const int weights[books::products] = {50, 20, 12, 8, 6, 4};
        return 1 + std::discrete_distribution<int>(std::begin(weights), std::end(weights))(rng);
    }
    QVariant quantity()
    {
        static const double q[] = {1, 2, 2.5, 3, 3.5, 7, 12, 40, 150, 1'200};
        return q[pick(10)];
    }
    double money() { return 1'000 + pick(25'000'000) / 100.0; }

    static QString line(const char *table, const char *op, qint64 rowid, const QString &read, const QString &written)
    {
        return QStringLiteral("OK %1 %2 %3 %4 %5")
            .arg(QLatin1String(table), QLatin1String(op))
            .arg(rowid)
            .arg(read.isEmpty() ? QStringLiteral("-") : read, written);
    }

    // The lines of one document, as the other workstations left them.
    static void openDocument(Table *head, int id)
    {
        head->refresh();
        if (!head->moveToRowId(id))
            throw DataError(QStringLiteral("документ %1 не найден").arg(id));
    }

    // A row picked at random changed (by `change`, then the token) or deleted; its line of the log.
    template <class Change>
    QString changeOrRemove(Table *rows, const char *table, const char16_t *tokenField, bool changed,
                           const QString &token, Change change)
    {
        rows->moveTo(pick(rows->rowCount()));
        const qint64 rowid = rows->currentRowId();
        if (changed) {
            rows->edit();
            const QString read = rows->fieldByName(tokenField).oldValue().toString();
            change();
            rows->fieldByName(tokenField).setAsString(token);
            rows->post();
            return line(table, "upd", rowid, read, token);
        }
        const QString read = rows->fieldByName(tokenField).asString();
        rows->remove();
        return line(table, "del", rowid, read, {});
    }

    QString lines(Table *head, int documents, Table *lines, const char *table, const char16_t *tokenField,
                  const char16_t *priceField, bool sales, const QString &token)
    {
        openDocument(head, 1 + pick(documents));
        const int r = lines->isEmpty() ? 0 : pick(10);
        if (r < 4) {
            lines->append();
            lines->fieldByName(u"ID_TOVAR").setAsInteger(product());
            lines->fieldByName(priceField).setAsFloat(money());
            lines->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            if (sales) {
                lines->fieldByName(u"NDS").setAsFloat(20);
                lines->fieldByName(u"NALOG").setValue(pick(4) ? QVariant(5.0) : QVariant());
            }
            lines->fieldByName(tokenField).setAsString(token);
            lines->post();
            if (lines->fieldByName(tokenField).asString() != token)
                throw DataError(QStringLiteral("после записи текущей стала другая строка"));
            return line(table, "ins", lines->currentRowId(), {}, token);
        }
        return changeOrRemove(lines, table, tokenField, r < 8, token, [&] {
            lines->fieldByName(u"KOLVO_TOVAR").setValue(quantity());
            if (pick(3) == 0)
                lines->fieldByName(u"ID_TOVAR").setAsInteger(product());
        });
    }

    QString cash(const QString &token)
    {
        TDataModule3 &c = *w.dm3;
        openDocument(c.KassaTable, 1 + pick(books::cashDays));
        const bool in = pick(2) == 0;
        Table *e = in ? c.VhodKassaTable : c.IshodKassaTable;
        const char *table = in ? "VH_KASSA" : "IS_KASSA";
        const char16_t *sum = in ? u"VHOD_SUMMA" : u"ISHOD_SUMMA";
        const char16_t *what = in ? u"VHOD_ZA_CHTO" : u"ISHOD_ZA_CHTO";
        const int r = e->isEmpty() ? 0 : pick(10);
        if (r < 5) {
            e->append();
            e->fieldByName(sum).setAsFloat(money());
            e->fieldByName(what).setAsString(token);
            e->post();
            return line(table, "ins", e->currentRowId(), {}, token);
        }
        return changeOrRemove(e, table, what, r < 8, token, [&] { e->fieldByName(sum).setAsFloat(money()); });
    }

    QString header(const QString &token)
    {
        Table *doc = w.dm2->DocTable;
        openDocument(doc, 1 + pick(books::salesDocuments));
        doc->edit();
        const QString read = doc->fieldByName(u"N_NAKLAD").oldValue().toString();
        doc->fieldByName(u"N_NAKLAD").setAsString(token);
        doc->post();
        return line("DOC_SALE", "upd", doc->currentRowId(), read, token);
    }

    // A write-off or transfer posted or un-posted as its journal showed it, its number written
    // in the same action (the token).
    QString stockDocument(const QString &token)
    {
        const bool spis = pick(2) == 0;
        const StockDocKind &k = spis ? writeOffKind() : transferKind();
        const qint64 doc = 1 + pick(spis ? books::writeOffs : books::transfers);
        Database &db = w.db;
        QString read;
        // As the journal window posts: one action, tried again when the server broke it off
        // against another workstation's (two transfers lock their goods in opposite order).
        runAction(db, [&] {
            auto st = db.prepare(
                QStringLiteral("SELECT PROVEDEN, %1 FROM %2 WHERE %3 = ?1").arg(k.numberField, k.docTable, k.docKey));
            st.bind(1, doc);
            if (!st.step())
                throw DataError(QStringLiteral("документ %1 не найден").arg(doc));
            const bool posted = st.value(0).toString() == QLatin1String("+");
            read = st.value(1).toString();
            st.reset();
            if (posted)
                unpostStockDocument(db, k, doc, posted);
            else if (!postStockDocument(db, k, doc, MovedGoods::Ask, posted).posted)
                throw DataError(QStringLiteral("не проведено"));
            auto number = db.prepare(
                QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2 AND %2 = ?3").arg(k.docTable, k.numberField, k.docKey));
            number.bind(1, token);
            number.bind(2, doc);
            number.bind(3, read);
            number.run();
            if (db.changes() != 1)
                throw DataError(changedByOther);
        });
        return line(spis ? "DOC_SPIS" : "DOC_PEREM", "upd", doc, read, token);
    }

    QString step(const QString &token)
    {
        if (pick(8) == 0)
            return stockDocument(token);
        const int k = pick(10);
        if (k < 4)
            return lines(w.dm2->DocTable, books::salesDocuments, w.dm2->SaleTable, "TOV_SALE", u"N_DECLAR", u"PRICE", true,
                         token);
        if (k < 7)
            return lines(w.dm1->DocPrihodTable, books::receiptDocuments, w.dm1->TovarPrihodTable, "TOV_PRIH", u"NAME_TOVAR",
                         u"PRICE_TOVAR", false, token);
        if (k < 9)
            return cash(token);
        return header(token);
    }

    void cancelAll()
    {
        for (Dataset *ds : std::initializer_list<Dataset *>{w.dm2->SaleTable, w.dm2->DocTable, w.dm1->TovarPrihodTable,
                                                            w.dm1->DocPrihodTable, w.dm3->VhodKassaTable,
                                                            w.dm3->IshodKassaTable, w.dm3->KassaTable})
            ds->cancel();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as the program: the C library's numbers stay in "C"
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("workstation_worker ID STEPS SEED LOG\n", stderr);
        return 2;
    }
    // Unbuffered: what a killed workstation logged is in the file.
    QFile log(args[4]);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 2;
    auto say = [&](const QString &text) { log.write((text + QLatin1Char('\n')).toUtf8()); };
    try {
        // Four SQLite writers posting back to back can keep one waiting longer than a user
        // would: the check here is what is stored, not how long a write waited for its turn.
        Workstation w({}, 120'000);
        Worker worker{w, std::mt19937(args[3].toUInt())};
        const int steps = args[2].toInt();
        for (int n = 0; n < steps; ++n) {
            const QString token = QStringLiteral("w%1-%2").arg(args[1]).arg(n);
            say(QStringLiteral("TRY ") + token);
            try {
                say(worker.step(token));
            } catch (const DataError &e) {
                worker.cancelAll();
                const bool stale = e.message() == changedByOther || e.message().contains(QStringLiteral("запись не найдена"));
                say(stale ? QStringLiteral("REFUSED ") + token : QStringLiteral("ERR %1 %2").arg(token, e.message()));
            }
        }
    } catch (const DataError &e) {
        say(QStringLiteral("ERR открытие: ") + e.message());
        return 1;
    }
    return 0;
}
