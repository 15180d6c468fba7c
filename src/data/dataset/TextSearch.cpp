#include "TextSearch.h"

#include <QVarLengthArray>
#include <sqlite3.h>

namespace varnok {

namespace {

inline char16_t foldChar(char16_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return char16_t(c + 32);
    if (c == 0x0401 || c == 0x0451) // Ё, ё
        return 0x0435;
    if (c >= 0x0430 && c <= 0x044F)
        return c;
    return QChar::toLower(c);
}

template <class Buffer> void foldInto(Buffer &out, QStringView text) {
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = foldChar(text[i].unicode());
}

QStringView text16(sqlite3_value *v) {
    auto *p = static_cast<const char16_t *>(sqlite3_value_text16(v));
    return p ? QStringView(p, sqlite3_value_bytes16(v) / 2) : QStringView();
}

void ruLower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QVarLengthArray<char16_t, 256> buf;
    foldInto(buf, text16(argv[0]));
    sqlite3_result_text16(ctx, buf.constData(), int(buf.size() * 2), SQLITE_TRANSIENT);
}

void deleteText(void *p) {
    delete static_cast<QString *>(p);
}

void ruContains(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // The part is the same on every row of a statement: fold it once.
    auto *part = static_cast<QString *>(sqlite3_get_auxdata(ctx, 1));
    QString local;
    if (!part) {
        local = searchFold(text16(argv[1]));
        sqlite3_set_auxdata(ctx, 1, new QString(local), deleteText);
        part = &local;
    }
    sqlite3_result_int(ctx, searchContains(text16(argv[0]), *part) ? 1 : 0);
}

} // namespace

QString searchFold(QStringView text) {
    QString out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(foldChar(text[i].unicode()));
    return out;
}

bool searchContains(QStringView text, QStringView foldedPart) {
    if (foldedPart.isEmpty())
        return true;
    if (foldedPart.size() > text.size())
        return false;
    QVarLengthArray<char16_t, 256> buf;
    foldInto(buf, text);
    return QStringView(buf.constData(), buf.size()).indexOf(foldedPart) >= 0;
}

void registerSearchFunctions(sqlite3 *db) {
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "RU_LOWER", 1, flags, nullptr, ruLower, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "RU_CONTAINS", 2, flags, nullptr, ruContains, nullptr, nullptr,
                               nullptr);
}

} // namespace varnok
