/*
 * Turns laid-out pages into output: painted on a paged device such as a printer, written as a PDF
 * file, or flattened to plain text. PagePainter draws one page in hundredths of a millimetre and
 * relies on its caller to set that scale on the painter first. paintPages does so for each page it
 * sends, and paintDocument and the PDF export both go through it. The text export uses no painter;
 * it reads the same page items and places their lines on a grid of character cells.
 */
#include "ReportRender.h"

#include "SafeFile.h"
#include "TextMeasurer.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>

namespace varnok::report {

// Converts the document's fonts once, in the same order, so that an item's font number indexes
// fonts_ directly.
PagePainter::PagePainter(const ReportDocument &doc)
    : doc_(doc)
{
    fonts_.reserve(doc.fonts.size());
    for (const FontSpec &f : doc.fonts)
        fonts_.push_back(TextMeasurer::qfont(f));
}

// There are 2540 hundredths of a millimetre in an inch, so at 1200 dpi one page unit becomes about
// 0.47 device pixels. The scale multiplies whatever transform the painter already has, so call it
// once per saved state.
void PagePainter::setPageUnits(QPainter &p, double dpiX, double dpiY)
{
    p.scale(dpiX / 2540.0, dpiY / 2540.0);
}

// An index outside the document draws nothing. The pen, brush and font are left changed, so a
// caller that needs its own must save the painter first.
void PagePainter::paint(QPainter &p, int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= doc_.pageCount())
        return;
    const std::vector<PageItem> items = doc_.pages[size_t(pageIndex)].items();
    QPen pen(Qt::black);
    // Qt's default square cap would lengthen every line by half the pen width at each end.
    pen.setCapStyle(Qt::FlatCap);
    p.setBrush(Qt::NoBrush);
    int currentFont = -1;
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Kind::Text) {
            // An item whose font number is beyond the table is skipped rather than read out of
            // range.
            if (it.font >= fonts_.size())
                continue;
            // The font is set only when it differs from the last one used; starting at -1 makes
            // the first text item set it.
            if (it.font != currentFont) {
                p.setFont(fonts_[it.font]);
                currentFont = it.font;
            }
            p.setPen(Qt::black);
            // Layout has sized every text to its box; a painter never cuts what it was given.
            const int align = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip
                | (it.align == HAlign::Right ? Qt::AlignRight
                   : it.align == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
            const QStringList lines = it.lines();
            // Each line gets its own box one lineHeight below the last: with y 1000 and lineHeight
            // 400, the third line starts at 1800.
            for (qsizetype i = 0; i < lines.size(); ++i)
                p.drawText(QRectF(it.x, it.y + i * it.lineHeight, it.w, it.lineHeight), align,
                           lines[i]);
            continue;
        }
        // Qt draws a pen of width 0 one device pixel wide whatever the scale, so the width is kept
        // to at least one page unit.
        pen.setWidthF(qMax(1, it.penWidth));
        pen.setStyle(it.penStyle == PenStyle::Dot ? Qt::DotLine
                     : it.penStyle == PenStyle::Dash ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        if (it.kind == PageItem::Kind::Line)
            p.drawLine(QLineF(it.x, it.y, it.x + it.w, it.y + it.h));
        else
            p.drawRect(QRectF(it.x, it.y, it.w, it.h));
    }
}

// The size is given upright, short side first, and the orientation turns it: a page of 29700 by
// 21000 becomes 210 x 297 mm, landscape. A square page counts as portrait.
QPageLayout pageLayoutFor(const ReportPage &page)
{
    const double w = qMax(1, page.width) / 100.0, h = qMax(1, page.height) / 100.0;
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Millimeter);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool paintDocument(const ReportDocument &doc, QPagedPaintDevice &device,
                   const std::function<bool(int)> &progress)
{
    std::vector<int> all(size_t(doc.pageCount()));
    for (int i = 0; i < doc.pageCount(); ++i)
        all[size_t(i)] = i;
    return paintPages(doc, device, all, progress);
}

// Paints the listed pages in the given order; an index that occurs twice is painted twice, which
// is how copies are made. Indexes outside the document are dropped, and if none remain the device
// is not touched and the result is true. A stop asked for by progress does not make the result
// false, so a caller that must tell the two apart has to remember its own answer.
bool paintPages(const ReportDocument &doc, QPagedPaintDevice &device, const std::vector<int> &pages,
                const std::function<bool(int)> &progress)
{
    std::vector<int> valid;
    for (int i : pages)
        if (i >= 0 && i < doc.pageCount())
            valid.push_back(i);
    if (valid.empty())
        return true;
    // The first page's layout must be set before the painter begins, because beginning opens that
    // page.
    device.setPageLayout(pageLayoutFor(doc.pages[size_t(valid.front())]));
    QPainter p;
    if (!p.begin(&device))
        return false;
    const PagePainter painter(doc);
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    for (size_t n = 0; n < valid.size(); ++n) {
        const int i = valid[n];
        // Beginning the painter has already opened the first page, so only later ones call
        // newPage. A changed size is set before that call, since it applies to the page about to
        // start.
        if (n > 0) {
            const ReportPage &prev = doc.pages[size_t(valid[n - 1])], &cur = doc.pages[size_t(i)];
            if (prev.width != cur.width || prev.height != cur.height)
                device.setPageLayout(pageLayoutFor(cur));
            device.newPage();
        }
        p.save();
        // A printer's page rectangle may begin inside the paper; our pages begin at its edge.
        const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        // The shift is in device pixels and so comes before the scaling. If the paintable area
        // begins 50 pixels in from the paper's left edge, the origin moves by -50. The surrounding
        // save and restore keep shifts and scales from adding up over the pages.
        p.translate(full.left() - paint.left(), full.top() - paint.top());
        PagePainter::setPageUnits(p, dpiX, dpiY);
        painter.paint(p, i);
        p.restore();
        // progress receives the number of pages painted so far, counted from 1, not the page's
        // index.
        if (progress && !progress(int(n) + 1))
            break;
    }
    return p.end();
}

bool exportPdf(const ReportDocument &doc, const QString &fileName, QString *error)
{
    SafeFile file(fileName);
    bool painted = file.open();
    if (painted) {
        // The writer lives only in this block, so it is gone before the file is committed below.
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Varnok"));
        writer.setTitle(doc.title);
        if (doc.pages.empty()) {
            // An empty job still makes a valid file of one blank page.
            QPainter p(&writer);
            painted = p.end();
        } else {
            painted = paintDocument(doc, writer);
        }
    }
    // The writer says nothing of a failed write; the file knows.
    if (painted && file.commit())
        return true;
    // Painting can fail without the file having noted an error; a general input/output error is
    // recorded then, so that errorText has something to report.
    if (!file.failed())
        file.fail(EIO);
    file.cancel();
    if (error)
        *error = file.errorText();
    return false;
}

namespace {

// A character cell of the text export: 12 characters to the inch, 6 lines to the inch.
constexpr Coord cellWidth = 212;
// Both sizes are rounded from 2540 units to the inch: 2540 / 12 is about 212 and 2540 / 6 about
// 423.
constexpr Coord cellHeight = 423;

} // namespace

// For each page, every non-blank text line becomes a piece with a column and a vertical middle;
// the middles are turned into rows, and the rows are written from left to right. Lines and
// rectangles are left out. A form feed separates pages, and a page without text still gives one
// newline.
QString toPlainText(const ReportDocument &doc)
{
    QString out;
    for (int pi = 0; pi < doc.pageCount(); ++pi) {
        if (pi > 0)
            out += u'\f';
        struct Piece {
            Coord mid;
            int col;
            int box; // left edge of its box: pieces of a row keep the order of their boxes
            QString text;
            int row = 0;
        };
        std::vector<Piece> pieces;
        for (const PageItem &it : doc.pages[size_t(pi)].items()) {
            if (it.kind != PageItem::Kind::Text)
                continue;
            const QStringList lines = it.lines();
            const int boxStart = int(std::lround(double(it.x) / cellWidth));
            const int boxEnd = int(std::lround(double(it.x + it.w) / cellWidth));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString &line = lines[i];
                if (line.trimmed().isEmpty())
                    continue;
                const int len = int(line.size());
                int col = boxStart;
                // A figure wider than its box keeps its right edge; the blank kept between
                // neighbours below moves it right again rather than drop a character.
                if (it.align == HAlign::Right)
                    col = qMax(0, boxEnd - len);
                else if (it.align == HAlign::Center)
                    col = boxStart + qMax(0, (boxEnd - boxStart - len) / 2);
                const Coord mid = it.y + Coord(i) * it.lineHeight + it.lineHeight / 2;
                pieces.push_back({mid, qMax(0, col), boxStart, line});
            }
        }
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece &a, const Piece &b) { return a.mid < b.mid; });
        // Rows follow the distance from the line above, so rows a little taller or shorter
        // than a character cell neither leave stray blank lines nor run together.
        Coord prevMid = 0;
        int prevRow = 0;
        for (Piece &piece : pieces) {
            // A first middle at 1200 rounds to row 3, leaving three blank lines above it; the next
            // at 1650 is 450 further on and gets row 4. Equal middles add 0 and share a row, which
            // is why the pieces must be sorted by middle first.
            prevRow += int(std::lround(double(piece.mid - prevMid) / cellHeight));
            piece.row = prevRow;
            prevMid = piece.mid;
        }
        // The box comes before the column because a wide figure may start left of its neighbour's
        // text. If box 0 holds one character at column 9 and box 10 a figure at column 8, the
        // figure still goes second and is moved to column 11.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
            return a.row != b.row ? a.row < b.row : a.box != b.box ? a.box < b.box : a.col < b.col;
        });
        int row = 0;
        QString current;
        // Ends the current row without its trailing blanks, then adds newlines until toRow is
        // reached, so skipped rows come out as blank lines.
        auto flush = [&](int toRow) {
            while (current.endsWith(u' '))
                current.chop(1);
            out += current;
            current.clear();
            for (; row < toRow; ++row)
                out += u'\n';
        };
        for (const Piece &piece : pieces) {
            if (piece.row != row)
                flush(piece.row);
            // Pieces keep at least one blank between them, so neighbours never run together.
            int col = piece.col;
            // The first piece of a row may start at column 0; only later ones need the separating
            // blank.
            if (!current.isEmpty())
                col = qMax(col, int(current.size()) + 1);
            while (current.size() < col)
                current += u' ';
            current += piece.text;
        }
        flush(row + 1);
    }
    return out;
}

// The text is written as UTF-8, and the result and error text are those of writeFileSafely.
bool exportText(const ReportDocument &doc, const QString &fileName, QString *error)
{
    return writeFileSafely(fileName, toPlainText(doc).toUtf8(), error);
}

} // namespace varnok::report
