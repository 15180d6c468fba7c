/*
 * Folds text for search so that upper and lower case, and «ё» and «е», compare equal. Two paths
 * share foldChar and so agree on the result: searchFold and RU_LOWER work on UTF-16, while
 * RU_CONTAINS folds UTF-8 bytes and goes through searchFold for the less common characters. Both
 * SQL functions must be registered on a connection before its statements can name them.
 */
#include "TextSearch.h"

#include <QVarLengthArray>
#include <algorithm>
#include <sqlite3.h>

namespace varnok {

namespace {

inline char16_t foldChar(char16_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    // Capitals lie 32 below their small letters: 0x0410 becomes 0x0430.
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
    // The length is asked for after the text, since fetching UTF-16 may convert the value; bytes
    // are halved into code units.
    return p ? QStringView(p, sqlite3_value_bytes16(v) / 2) : QStringView();
}

void ruLower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QVarLengthArray<char16_t, 256> buf;
    foldInto(buf, text16(argv[0]));
    // buf dies on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_result_text16(ctx, buf.constData(), int(buf.size() * 2), SQLITE_TRANSIENT);
}

// The same folding on UTF-8 as SQLite stores it: no conversion to UTF-16 and no allocation
// for the Latin and Cyrillic letters that make up nearly every name.
using Utf8 = QVarLengthArray<char, 512>;

void foldUtf8(const unsigned char *s, int n, Utf8 &out) {
    out.clear();
    for (int i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.append(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        if ((c == 0xD0 || c == 0xD1) && i + 1 < n) {
            // D0 81 («Ё») decodes to 0x0401, folds to 0x0435 and is written as D0 B5 («е»), two
            // bytes again.
            const char16_t u = foldChar(char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            if (u < 0x800) {
                out.append(char(0xC0 | (u >> 6)));
                out.append(char(0x80 | (u & 0x3F)));
                i += 2;
                continue;
            }
        }
        // The lead byte gives the length, cut to the bytes left so that a truncated tail is not
        // read past its end; a stray byte counts as one, so the loop still advances.
        const int len = std::min(n - i, c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1);
        const QByteArray folded =
            searchFold(QString::fromUtf8(reinterpret_cast<const char *>(s + i), len)).toUtf8();
        out.append(folded.constData(), folded.size());
        i += len;
    }
}

void deleteBytes(void *p) {
    delete static_cast<QByteArray *>(p);
}

void ruContains(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // The part is the same on every row of a statement: fold it once.
    auto *part = static_cast<QByteArray *>(sqlite3_get_auxdata(ctx, 1));
    QByteArray local;
    if (!part) {
        Utf8 buf;
        foldUtf8(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), buf);
        local = QByteArray(buf.constData(), buf.size());
        // SQLite owns this copy from here and may free it at once, so the current call goes on
        // with local.
        sqlite3_set_auxdata(ctx, 1, new QByteArray(local), deleteBytes);
        part = &local;
    }
    if (part->isEmpty()) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    Utf8 text;
    foldUtf8(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), text);
    const char *end = text.constData() + text.size();
    // Comparing bytes is enough: in valid UTF-8 a match cannot begin in the middle of a character.
    sqlite3_result_int(
        ctx, std::search(text.constData(), end, part->cbegin(), part->cend()) != end ? 1 : 0);
}

} // namespace

QString searchFold(QStringView text) {
    QString out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(foldChar(text[i].unicode()));
    return out;
}

void registerSearchFunctions(sqlite3 *db) {
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "RU_LOWER", 1, flags, nullptr, ruLower, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "RU_CONTAINS", 2, flags, nullptr, ruContains, nullptr, nullptr,
                               nullptr);
}

} // namespace varnok
