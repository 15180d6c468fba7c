#pragma once
// Pieces of sales books that look like a real shop's: goods whose names an ordering can get
// wrong, and one product that sells far more than the rest.
#include <QString>
#include <QStringList>
#include <random>

namespace varnok::testing {

// Names that differ only in case, and by Ё, which a plain code-point order puts apart from Е.
inline const QStringList &lookAlikeNames()
{
    static const QStringList names = {QStringLiteral("гвоздь"), QStringLiteral("Гвоздь"), QStringLiteral("Ёрш"),
                                      QStringLiteral("ель"), QStringLiteral("Шуруп")};
    return names;
}

// The product of one sales line: product 1 takes about two lines in three, the rest are spread
// over all the goods.
inline int bestSellerSkewed(std::mt19937 &rnd, int products)
{
    return rnd() % 3 == 0 ? 1 + int(rnd() % products) : 1;
}

} // namespace varnok::testing
