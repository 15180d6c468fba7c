#pragma once

#include <QString>

namespace varnok {

// Spells a sum of roubles (kopecks in the fraction) in Russian words, the way
// it is stored in SUMMA_STRING and printed on the documents, e.g.
// 12.34 -> " двенадцать рублей тридцать четыре копейки ".
// The text always starts and ends with a space and is never trimmed.
//
// Beyond the ordinary range:
//  - kopecks that round to 100 (5.999) carry into the roubles: the amount is
//    spelled as the next whole rouble without kopecks (" шесть рублей ");
//  - amounts of 10^15 roubles and more, +inf included, are not spelled:
//    the result is AmountTooLargeText();
//  - NaN gives " "; negative amounts give " " or " рублей " and no kopecks.
QString AmountInWords(double amount);

// The fixed text returned for amounts of 10^15 roubles and more.
QString AmountTooLargeText();

// A whole number 0 <= n < 10^15 in words, trimmed, as the forms write a count «прописью»:
// 21 -> "двадцать один" ("двадцать одна" when feminine), 0 -> "ноль". Outside the range: "".
QString NumberInWords(qint64 n, bool feminine = false);

// A quantity in words with up to three decimals, rounded to them: 12 -> "двенадцать",
// 2.5 -> "две целых пять десятых", 1.25 -> "одна целая двадцать пять сотых". Negative or not
// finite: "".
QString QuantityInWords(double q);

}  // namespace varnok
