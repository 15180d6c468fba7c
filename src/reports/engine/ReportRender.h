#pragma once
#include "ReportPages.h"

#include <QFont>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPageLayout;
class QPagedPaintDevice;

namespace varnok::report {

// Paints laid-out pages. The painter must be in page units (hundredths of a millimetre,
// origin at the page's corner); setPageUnits() sets that up for a device of given dpi.
class PagePainter {
public:
    explicit PagePainter(const ReportDocument &doc);
    void paint(QPainter &p, int pageIndex) const;
    static void setPageUnits(QPainter &p, double dpiX, double dpiY);

private:
    const ReportDocument &doc_;
    std::vector<QFont> fonts_;
};

// The paper a laid-out page needs, without margins.
QPageLayout pageLayoutFor(const ReportPage &page);

// Every page onto a paged device (a PDF writer or a printer) that has been started, one
// device page per report page. progress(done) may return false to stop.
bool paintDocument(const ReportDocument &doc, QPagedPaintDevice &device,
                   const std::function<bool(int)> &progress = {});
// The same for the given pages (indexes, in the order they are to come out; repeats allowed).
bool paintPages(const ReportDocument &doc, QPagedPaintDevice &device, const std::vector<int> &pages,
                const std::function<bool(int)> &progress = {});

bool exportPdf(const ReportDocument &doc, const QString &fileName, QString *error = nullptr);

// The pages as plain text: text on a grid of character cells, pages divided by form feeds.
QString toPlainText(const ReportDocument &doc);
bool exportText(const ReportDocument &doc, const QString &fileName, QString *error = nullptr);

} // namespace varnok::report
