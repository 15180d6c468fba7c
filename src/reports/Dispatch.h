#pragma once
#include "Forms.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class QDateEdit;

namespace varnok {

class Query;
class Statement;

// The report buttons of the selection windows: what every report kind prepares and which
// report window it previews.
namespace dispatch {

// "c " + start + separator + end, dates in the system's short date format. The movement
// reports use "  по " (two blanks before), the others " по ".
enum class Separator { OneBlank, TwoBlanks };
QString periodText(const QDate &start, const QDate &end, Separator sep);

// The pickers of a selection window: end today, start the first day of its month.
void resetToCurrentMonth(QDateEdit *start, QDateEdit *end);

// A report window as the report buttons drive it: its captions, then its preview.
class ReportTarget {
public:
    virtual ~ReportTarget() = default;
    virtual void setPeriodText(const QString &text) = 0;
    // The finance summary's four grand-total labels; other reports have none.
    virtual void setGrandTotals(const QString &prihRub, const QString &prihUsd, const QString &rashRub,
                                const QString &rashUsd) = 0;
    virtual void preview() = 0; // returns when the preview window is closed
};

// The report window of a program-wide name ("SumRep"); null while it is a stand-in, which
// previews nothing. Tests put their own lookup in place; an empty one brings back the
// program's windows.
using ReportWindowLookup = std::function<ReportTarget *(const QString &name)>;
ReportWindowLookup setReportWindowLookup(ReportWindowLookup lookup);
ReportTarget *reportWindow(const QString &name);

// Gives the window its period text and previews it; nothing for a stand-in.
void previewWithPeriod(ReportTarget *window, const QString &periodText);

// Runs statements with the period bound as dates, in order.
void execWithPeriod(std::initializer_list<Statement *> statements, const QDate &start, const QDate &end);
// Closes the query, binds the period, opens it.
void reopenWithPeriod(Query *q, const QDate &start, const QDate &end);
// Empties SVOD and refills it for the period, then reopens SvodQry.
void rebuildSvod(const QDate &start, const QDate &end);

// The movement report of a kind: its query with the period, the two-blank period text and the
// preview of its window. False for a kind that is none of them.
bool runMovementReport(const QString &kind, const QDate &start, const QDate &end);

// The kinds of the reports menu, in the menu's order.
const QStringList &reportKinds();

// What the report button of the kind's selection window prepares, then the preview of its
// report window: the summary statement and the card rebuild SVOD, the price lists reopen
// their query, the movement reports open theirs with the period, the finance summary fills
// FINANCE. The period is the one the window's pickers give. False for a kind that is none
// of the menu's.
bool runReport(const QString &kind, const QDate &start, const QDate &end);
// The reports run from now on are only written to spreadsheets (varnok-cli report with
// --xlsx or --csv alone): the results their rows are walked from read nothing at open, so
// that the one walk reads straight from the statement. Off again by false.
void setSheetsOnly(bool on);
// The finance summary: FINANCE filled for the period, its grand totals, the preview.
void runFinance(const QDate &start, const QDate &end);

// The period of SelPrintForm's pickers, the period of every report but the finance summary.
QDate selectedStart();
QDate selectedEnd();

} // namespace dispatch
} // namespace varnok
