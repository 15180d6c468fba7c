#pragma once
#include "ReportDefinition.h"
#include "ReportPages.h"

#include <QStringList>
#include <memory>

namespace varnok::report {

// The layout pass: walks each report's data once and turns bands into pages of primitives.
// It works in small steps so a preview can show the first page of a long report at once and
// lay out the rest later; it never shows a window or runs the event loop. The job's reports
// and readers must outlive it.
class ReportLayout {
public:
    explicit ReportLayout(const ReportJob &job);
    ~ReportLayout();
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
