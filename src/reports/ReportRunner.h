#pragma once
#include "Forms.h"
#include "ReportDefinition.h"
#include "ReportPages.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace varnok {

// The files a report can be saved as, the same three the preview's save offers.
enum class ReportFileKind { Report, Text, Pdf };

// Writes laid-out pages exactly as the preview's save writes them. False with a message in
// error when the file cannot be written.
bool saveReportDocument(const report::ReportDocument &doc, const QString &fileName, ReportFileKind kind,
                        QString *error = nullptr);

// Lays the job out in full, as a save or a print sees it.
report::ReportDocument layoutJob(const report::ReportJob &job);

// Preview (returns when its window is closed) and print without a dialog.
void previewJob(const report::ReportJob &job);
// What a preview does with its job instead of showing it: varnok-cli writes files here. An
// empty function brings the preview window back. Returns the one it replaces.
using JobPreviewer = std::function<void(const report::ReportJob &job)>;
JobPreviewer setJobPreviewer(JobPreviewer previewer);
void printJob(const report::ReportJob &job);

// A report window's definition, made when it is first used: making one measures its printed
// texts, which the start of the program need not wait for. Stands for the report wherever a
// report is taken by reference; `->` reaches its members.
class LazyReport {
public:
    explicit LazyReport(report::Report (*make)()) : make_(make) {}
    LazyReport(const LazyReport &) = delete;
    LazyReport &operator=(const LazyReport &) = delete;
    report::Report &get()
    {
        if (!made_)
            made_.emplace(make_());
        return *made_;
    }
    operator report::Report &() { return get(); }
    report::Report *operator->() { return &get(); }

private:
    report::Report (*make_)();
    std::optional<report::Report> made_;
};

// A report window: never shown itself, it holds its reports and hands the main window a
// preview and a print of the job they make. A window all the same, so it has its caption
// like every other window of the program.
class ReportForm : public QWidget, public ReportWindow {
    Q_OBJECT
public:
    explicit ReportForm(const QString &caption, QWidget *parent = nullptr) : QWidget(parent)
    {
        setWindowTitle(caption);
    }
    // What a preview or print of this window lays out, bound to the data modules now.
    virtual report::ReportJob job() = 0;

    void preview() override { previewJob(job()); }
    void print() override { printJob(job()); }
};

} // namespace varnok
