#pragma once
// The SQL the program's start-up stands on, run bare: shared by the in-process bench and the
// bare start-up probe.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace varnok::bench {

// What the data modules read before the main window shows: the first page of each table
// dataset open at start, in its index order (details for the first master row), the goods'
// receipt and sales history of the first product, and the cash sums.
inline const std::vector<const char *> startupSql = {
    "SELECT rowid, * FROM SKLAD ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM \"GROUP\" WHERE ID_SKLAD = (SELECT ID_SKLAD FROM SKLAD ORDER BY rowid LIMIT 1) "
    "ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM TOVAR WHERE ID_KATEG = (SELECT ID_KATEG FROM \"GROUP\" ORDER BY ID_SKLAD, rowid LIMIT 1) "
    "ORDER BY NAME_TOVAR, rowid LIMIT 64",
    "SELECT rowid, * FROM DEKLAR WHERE ID_TOVAR = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM DOC_SALE ORDER BY DATA_SALE, rowid LIMIT 64",
    "SELECT rowid, * FROM TOV_SALE WHERE ID_SALE = (SELECT ID_SALE FROM DOC_SALE ORDER BY DATA_SALE, rowid LIMIT 1) "
    "ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM CLIENT ORDER BY CLIENT, rowid LIMIT 64",
    "SELECT rowid, * FROM FIRMA ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM PRIH_MON WHERE ID_SKLAD = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM RASH_MON WHERE ID_SKLAD = 1 ORDER BY rowid LIMIT 64",
    "SELECT D.DATA_SALE, D.N_NAKLAD, D.CLIENT, T.KOLVO_TOVAR, T.PRICE, T.SUMMA FROM DOC_SALE D "
    "JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = 1 LIMIT 64",
    "SELECT D.N_NAKLAD_PRIHOD, D.DATE_PRIHOD, D.POSTAVSHIK, T.KOLVO_TOVAR, T.PRICE_TOVAR, T.SUMMA FROM DOC_PRIH D "
    "JOIN TOV_PRIH T ON D.ID_PRIHOD_DOC = T.ID_PRIHOD_DOC WHERE T.ID_TOVAR = 1 LIMIT 64",
    "SELECT rowid, * FROM POSTAVS ORDER BY POSTAVSHIK, rowid LIMIT 64",
    "SELECT rowid, * FROM DOC_PRIH ORDER BY DATE_PRIHOD, rowid LIMIT 64",
    "SELECT rowid, * FROM TOV_PRIH WHERE ID_PRIHOD_DOC = (SELECT ID_PRIHOD_DOC FROM DOC_PRIH ORDER BY DATE_PRIHOD, "
    "rowid LIMIT 1) ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM KASSA ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM VH_KASSA WHERE ID_KASSA = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM IS_KASSA WHERE ID_KASSA = 1 ORDER BY rowid LIMIT 64",
    "SELECT SUM(VHOD_SUMMA) FROM VH_KASSA WHERE ID_KASSA = 1",
    "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA WHERE ID_KASSA = 1",
    "SELECT SUM(VHOD_SUMMA) FROM VH_KASSA",
    "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA",
};

// Runs every statement to its end on db, reading each column as text.
inline bool runBareStartupSql(sqlite3 *db)
{
    // The tables' name columns use the program's RU collation; bare, a byte order stands in.
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
        return c != 0 ? c : n1 - n2;
    });
    bool ok = true;
    volatile size_t bytes = 0;
    for (const char *sql : startupSql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            ok = false;
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (const unsigned char *t = sqlite3_column_text(st, c))
                    bytes = bytes + t[0];
        sqlite3_finalize(st);
    }
    return ok;
}

} // namespace varnok::bench
