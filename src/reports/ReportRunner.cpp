/*
 * Passes finished pages to the writer for the chosen file kind, and jobs to layout, preview or
 * print. A replaceable previewer, shared by the whole program, can take the place of the preview
 * window; printing does not go through it.
 */
#include "ReportRunner.h"

#include "ReportFile.h"
#include "ReportLayout.h"
#include "ReportPreview.h"
#include "ReportRender.h"

#include <QApplication>
#include <utility>

namespace varnok {

bool saveReportDocument(const report::ReportDocument &doc, const QString &fileName, ReportFileKind kind,
                        QString *error)
{
    switch (kind) {
    case ReportFileKind::Report:
        return report::reportfile::save(doc, fileName, error);
    case ReportFileKind::Text:
        return report::exportText(doc, fileName, error);
    case ReportFileKind::Pdf:
        return report::exportPdf(doc, fileName, error);
    }
    return false;
}

report::ReportDocument layoutJob(const report::ReportJob &job) { return report::layoutReport(job); }

namespace {
JobPreviewer &previewerInUse()
{
    // Starts out empty, which previewJob takes as a request for the real window.
    static JobPreviewer p;
    return p;
}
} // namespace

// Returns the former previewer, so a caller can put it back afterwards.
JobPreviewer setJobPreviewer(JobPreviewer previewer) { return std::exchange(previewerInUse(), std::move(previewer)); }

void previewJob(const report::ReportJob &job)
{
    if (previewerInUse())
        previewerInUse()(job);
    else
        report::previewReport(job, QApplication::activeWindow());
}

void printJob(const report::ReportJob &job) { report::printReport(job, QApplication::activeWindow()); }

} // namespace varnok
