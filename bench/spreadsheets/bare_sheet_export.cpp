// The floor under a report saved as a workbook: a process of its own that steps the report's
// statement with bare SQLite and writes each row as it is read to libxlsxwriter in constant
// memory, with the same rows and cells the program writes (title, group headers with their
// column captions, lines, group totals), a new sheet past Excel's last row. No Qt.
//
//   bare_sheet_export movement|prices FILE.sqlite STATEMENT.sql FROM TO OUT.xlsx
//
// Prints the rows written.
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr lxw_row_t sheetRows = 1048576;

// The writing position in the workbook. The workbook and its formats are set first, then
// nextSheet() is called once before any line(), since ws starts null. row restarts on each sheet,
// while rows runs on over the whole workbook. Sheets and formats belong to wb and are freed by
// workbook_close.
struct Sheet {
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    lxw_row_t row = 0;
    long long rows = 0;
    int sheets = 0;
    lxw_format *bold = nullptr, *money = nullptr, *boldMoney = nullptr, *date = nullptr;

    void nextSheet()
    {
        ++sheets;
        // Sheet names must differ within a workbook, so the count goes into the name from the
        // second sheet on: Отчёт, Лист 2, Лист 3.
        const std::string name = sheets == 1 ? std::string("Отчёт") : "Лист " + std::to_string(sheets);
        ws = workbook_add_worksheet(wb, name.c_str());
        for (lxw_col_t c = 0; c < 8; ++c)
            worksheet_set_column(ws, c, c, 14, nullptr);
        row = 0;
    }
    // The row the next cells go to.
    lxw_row_t line()
    {
        // Rows count from 0, so 1048575 is still handed out here; the call after it finds row at
        // 1048576, opens a sheet and returns 0. As ws may change, a caller finishes the cells of
        // one row before it asks for the next.
        if (row >= sheetRows)
            nextSheet();
        ++rows;
        return row++;
    }
    // Takes text straight from sqlite3_column_text, which gives null for an SQL NULL; that becomes
    // an empty string.
    void text(lxw_row_t r, lxw_col_t c, const unsigned char *s, lxw_format *f = nullptr)
    {
        worksheet_write_string(ws, r, c, s ? reinterpret_cast<const char *>(s) : "", f);
    }
    void text(lxw_row_t r, lxw_col_t c, const char *s, lxw_format *f = nullptr) { worksheet_write_string(ws, r, c, s, f); }
};

// "2005-03-07" as a date cell.
void dateCell(Sheet &out, lxw_row_t r, lxw_col_t c, const unsigned char *iso)
{
    int y = 0, m = 0, d = 0;
    // All three numbers must be read, otherwise the cell is left unwritten; a NULL date ends the
    // same way.
    if (iso && std::sscanf(reinterpret_cast<const char *>(iso), "%d-%d-%d", &y, &m, &d) == 3) {
        lxw_datetime dt{y, m, d, 0, 0, 0.0};
        worksheet_write_datetime(out.ws, r, c, &dt, out.date);
    }
}

// Rounds to two decimals with halves away from zero: 0.125 becomes 12.5, then 13, then 0.13, and
// -0.125 becomes -0.13.
double rounded(double v) { return double(std::llround(v * 100.0)) / 100.0; }

// Finds a result column by its exact name, case included, and returns the first match. A missing
// one ends the process with status 2, so callers use the index unchecked.
int column(sqlite3_stmt *st, const char *name)
{
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        if (std::strcmp(sqlite3_column_name(st, i), name) == 0)
            return i;
    std::fprintf(stderr, "no column %s\n", name);
    std::exit(2);
}

bool same(sqlite3_stmt *st, int col, const std::string &before)
{
    const unsigned char *t = sqlite3_column_text(st, col);
    return before == (t ? reinterpret_cast<const char *>(t) : "");
}

// Copies the value, because SQLite's pointer does not outlive the next step and the group loops
// compare it with later rows.
std::string textOf(sqlite3_stmt *st, int col)
{
    const unsigned char *t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// Sales lines by product: a header for each product with the column captions, its lines, its
// two totals.
void movement(sqlite3_stmt *st, Sheet &out)
{
    const int id = column(st, "ID_TOVAR"), name = column(st, "NAME_TOVAR"), shifr = column(st, "SHIFR"),
              qty = column(st, "KOLVO_TOVAR"), price = column(st, "PRICE"), day = column(st, "DATA_SALE"),
              client = column(st, "CLIENT");
    std::string product;
    bool open = false;
    double qtySum = 0, amountSum = 0;
    // Sums stay unrounded until here, so a total can differ from its printed lines: two amounts of
    // 0.125 show as 0.13 each but total 0.25.
    auto footer = [&] {
        lxw_row_t r = out.line();
        out.text(r, 1, "Итого количество:", out.bold);
        worksheet_write_number(out.ws, r, 3, rounded(qtySum), out.boldMoney);
        r = out.line();
        out.text(r, 1, "Итого сумма:", out.bold);
        worksheet_write_number(out.ws, r, 5, rounded(amountSum), out.boldMoney);
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        // A new id starts a new product, so the statement must return a product's rows together;
        // an id that came back later would get a second header and separate totals. The old totals
        // are written before the sums are cleared.
        if (!open || !same(st, id, product)) {
            if (open)
                footer();
            open = true;
            product = textOf(st, id);
            qtySum = amountSum = 0;
            lxw_row_t r = out.line();
            out.text(r, 0, "Товар:", out.bold);
            out.text(r, 2, sqlite3_column_text(st, name), out.bold);
            out.text(r, 6, "Шифр:", out.bold);
            out.text(r, 7, sqlite3_column_text(st, shifr), out.bold);
            r = out.line();
            const char *heads[] = {"Дата", "", "Количество", "Цена", "Сумма", "Клиент"};
            // Caption c goes to column c + 1, so Количество at 2 stands over the quantities in
            // column 3. An empty caption writes no cell.
            for (lxw_col_t c = 0; c < 6; ++c)
                if (*heads[c])
                    out.text(r, lxw_col_t(c + 1), heads[c], out.bold);
        }
        const double q = sqlite3_column_double(st, qty), p = sqlite3_column_double(st, price);
        qtySum += q;
        amountSum += q * p;
        const lxw_row_t r = out.line();
        dateCell(out, r, 1, sqlite3_column_text(st, day));
        worksheet_write_number(out.ws, r, 3, rounded(q), out.money);
        worksheet_write_number(out.ws, r, 4, rounded(p), out.money);
        worksheet_write_number(out.ws, r, 5, rounded(q * p), out.money);
        out.text(r, 6, sqlite3_column_text(st, client));
    }
    // The last product has no following row to close it; with no rows at all there is nothing to
    // total.
    if (open)
        footer();
}

// Goods by warehouse and group: a line for each warehouse, a header with captions for each
// group, a line for each product with its two prices.
void prices(sqlite3_stmt *st, Sheet &out)
{
    const int sklad = column(st, "NAME_SKALD"), kateg = column(st, "NAME_KATEG"), name = column(st, "NAME_TOVAR"),
              shifr = column(st, "SHIFR"), buy = column(st, "PRICE_PRIH"), sell = column(st, "PRICE_RASH");
    std::string lastSklad, lastKateg;
    bool open = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const bool newSklad = !open || !same(st, sklad, lastSklad);
        if (newSklad) {
            lastSklad = textOf(st, sklad);
            const std::string caption = "Склад " + lastSklad;
            out.text(out.line(), 0, caption.c_str(), out.bold);
        }
        // A new warehouse forces a group header even when the group name is unchanged, so equal
        // names in two warehouses are not run together.
        if (newSklad || !same(st, kateg, lastKateg)) {
            lastKateg = textOf(st, kateg);
            lxw_row_t r = out.line();
            out.text(r, 0, "Группа товаров", out.bold);
            out.text(r, 1, lastKateg.c_str(), out.bold);
            r = out.line();
            const char *heads[] = {"Шифр", "Наименование товара", "Цена закуп.", "Цена продаж."};
            for (lxw_col_t c = 0; c < 4; ++c)
                out.text(r, lxw_col_t(c + 1), heads[c], out.bold);
        }
        open = true;
        const lxw_row_t r = out.line();
        out.text(r, 1, sqlite3_column_text(st, shifr));
        out.text(r, 2, sqlite3_column_text(st, name));
        worksheet_write_number(out.ws, r, 3, rounded(sqlite3_column_double(st, buy)), out.money);
        worksheet_write_number(out.ws, r, 4, rounded(sqlite3_column_double(st, sell)), out.money);
    }
}

void bindNamed(sqlite3_stmt *st, const char *name, const char *value)
{
    // The index is 0 when the statement has no such parameter, and then nothing is bound, so a
    // statement without a period is accepted.
    if (const int i = sqlite3_bind_parameter_index(st, name); i > 0)
        sqlite3_bind_text(st, i, value, -1, SQLITE_TRANSIENT);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s movement|prices FILE.sqlite STATEMENT.sql FROM TO OUT.xlsx\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[3]);
    std::stringstream sql;
    sql << in.rdbuf();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    // The name columns sort by the program's RU collation; bare, a byte order stands in.
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        // Compares the common length, then puts the shorter text first: "ab" against "abc" gives 2
        // - 3 = -1.
        const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
        return c != 0 ? c : n1 - n2;
    });
    sqlite3_stmt *st = nullptr;
    // RU has to be registered by now, since preparing a statement that sorts by an unknown
    // collation fails.
    if (sqlite3_prepare_v2(db, sql.str().c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    bindNamed(st, ":START_PERIOD", argv[4]);
    bindNamed(st, ":END_PERIOD", argv[5]);

    lxw_workbook_options options{};
    // Constant memory keeps the current row and flushes it once a later one is begun, so rows have
    // to be written in rising order, as line() hands them out.
    options.constant_memory = LXW_TRUE;
    Sheet out;
    out.wb = workbook_new_opt(argv[6], &options);
    out.bold = workbook_add_format(out.wb);
    format_set_bold(out.bold);
    out.money = workbook_add_format(out.wb);
    format_set_num_format(out.money, "#,##0.00");
    out.boldMoney = workbook_add_format(out.wb);
    format_set_num_format(out.boldMoney, "#,##0.00");
    format_set_bold(out.boldMoney);
    out.date = workbook_add_format(out.wb);
    format_set_num_format(out.date, "dd.mm.yyyy");
    out.nextSheet();
    const lxw_row_t title = out.line();
    out.text(title, 0, kind == "movement" ? "Итоговый отчет по расходу" : "Прайс-лист", out.bold);
    const std::string period = std::string("c ") + argv[4] + " по " + argv[5];
    out.text(out.line(), 3, period.c_str());
    if (kind == "movement")
        movement(st, out);
    else
        prices(st, out);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The xlsx file is put together only at this call, so a path that cannot be written shows up
    // here and not while the rows are written.
    if (workbook_close(out.wb) != LXW_NO_ERROR)
        return 1;
    std::printf("%lld %d\n", out.rows, out.sheets);
    return 0;
}
