#pragma once
#include "Expression.h"
#include "ReportDefinition.h"
#include "ReportPages.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace varnok::report {

// What one printed band showed, for those who want the report's rows rather than its pages
// (the spreadsheet export): each text element with its value and its text as printed.
enum class BandRole : quint8 { Title, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary };
struct ShownElement {
    const Element *element = nullptr;
    Value value; // a label's caption as text
    QString text;
};
using BandObserver =
    std::function<void(const Report &report, BandRole role, const std::vector<ShownElement> &shown)>;

// The layout pass: walks each report's data once and turns bands into pages of primitives.
// It works in small steps so a preview can show the first page of a long report at once and
// lay out the rest later; it never shows a window or runs the event loop. The job's reports
// and readers must outlive it.
class ReportLayout {
public:
    explicit ReportLayout(const ReportJob &job);
    ~ReportLayout();
    // Called once per band as it is printed, in printing order; a column header only the
    // first time. Set it before the first step.
    void setBandObserver(BandObserver observer);
    // Only the observer is wanted (a spreadsheet): the bands are evaluated and observed in
    // the same order with the same values, but nothing is measured and no page is made.
    void setRowsOnly(bool rowsOnly);
    // With rows only: the observer keeps figures and dates as values (a workbook), so their
    // printed texts are not made; a text value still comes with its text.
    void setFigureTexts(bool wanted);
    ReportLayout(const ReportLayout &) = delete;
    ReportLayout &operator=(const ReportLayout &) = delete;

    bool step();                 // lays out one more record; false once finished
    void run();                  // lays out everything that is left
    void layoutPages(int count); // until `count` pages are complete (or all is done)
    bool finished() const;
    int completePages() const;   // pages that will not change any more

    const ReportDocument &document() const;
    ReportDocument takeDocument(); // after run()
    // Formulas that did not parse; their elements print nothing.
    const QStringList &errors() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

ReportDocument layoutReport(const ReportJob &job, QStringList *errors = nullptr);
ReportDocument layoutReport(const Report &report, ReportDataReader *reader,
                            QStringList *errors = nullptr);

} // namespace varnok::report
