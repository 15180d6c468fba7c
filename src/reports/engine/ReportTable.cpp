#include "ReportTable.h"

#include "CsvWriter.h"
#include "DisplayMask.h"
#include "Kopecks.h"
#include "ReportDataReader.h"
#include "SafeFile.h"
#include "XlsxWriter.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace varnok::report {
namespace {

// Edges closer than this are one column; an element this far left of a column still
// belongs to it (captions are often set a little off their figures).
constexpr Coord columnSlack = mm(2);
// Lines of a band closer than this are one row.
constexpr Coord rowSlack = mm(1);

bool showsText(const Element &e)
{
    return e.kind == ElementKind::Label || e.kind == ElementKind::Field || e.kind == ElementKind::Expression;
}

bool isData(const Element &e) { return e.kind == ElementKind::Field || e.kind == ElementKind::Expression; }

// The report's columns: the left edges of the data elements of every band that holds a row
// of them (two or more); a band with one figure is a caption, not a column.
struct Grid {
    std::vector<Coord> edges;
    Coord right = 0;

    void addBand(const Band &b)
    {
        int data = 0;
        for (const Element &e : b.elements)
            data += isData(e) ? 1 : 0;
        if (data < 2)
            return;
        for (const Element &e : b.elements)
            if (isData(e)) {
                edges.push_back(e.x);
                right = std::max(right, e.x + e.width);
            }
    }
    void addReport(const Report &r)
    {
        addBand(r.title);
        addBand(r.columnHeader);
        for (const Group &g : r.groups) {
            addBand(g.header);
            addBand(g.footer);
        }
        addBand(r.detail);
        addBand(r.summary);
    }
    void finish(Coord pageWidth)
    {
        edges.push_back(0);
        std::sort(edges.begin(), edges.end());
        std::vector<Coord> merged;
        for (Coord x : edges)
            if (merged.empty() || x - merged.back() > columnSlack)
                merged.push_back(x);
        edges = std::move(merged);
        if (right <= edges.back())
            right = std::max(edges.back() + mm(20), std::min(pageWidth, edges.back() + mm(60)));
    }
    int columnOf(Coord x) const
    {
        const auto it = std::upper_bound(edges.begin(), edges.end(), x + columnSlack);
        return std::max(0, int(it - edges.begin()) - 1);
    }
    std::vector<Coord> widths() const
    {
        std::vector<Coord> w;
        for (size_t i = 0; i < edges.size(); ++i)
            w.push_back(std::max(mm(5), (i + 1 < edges.size() ? edges[i + 1] : right) - edges[i]));
        return w;
    }
};

// The placeholders after the mask's decimal point.
QString fractionOf(const QString &mask)
{
    const qsizetype point = mask.indexOf(u'.');
    QString out;
    if (point < 0)
        return out;
    for (qsizetype i = point + 1; i < mask.size(); ++i)
        if (mask[i] == u'0' || mask[i] == u'#')
            out += mask[i];
    return out;
}

bool hasPlaceholder(const QString &mask)
{
    return mask.contains(u'0') || mask.contains(u'#');
}

// A figure as the program printed it into a caption: "30200,5", "-1 250,00" or "30200.5".
bool figureOf(const QString &text, double *out)
{
    QString plain = text;
    plain.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F));
    if (plain.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale().toDouble(plain, &ok);
    if (ok) {
        *out = v;
        return true;
    }
    *out = QLocale::c().toDouble(plain.replace(u',', u'.'), &ok);
    return ok;
}

// What a cell takes from its element alone, found once for each element of a band.
struct CellLook {
    bool data = false;   // a field or a formula
    bool masked = false; // a figure under a mask with placeholders
    QString fraction;    // that mask's fraction digits
};

CellLook lookOf(const Element &e)
{
    CellLook look;
    look.data = isData(e);
    look.masked = look.data && hasPlaceholder(e.mask);
    if (look.masked)
        look.fraction = fractionOf(e.mask);
    return look;
}

// The cell of one shown element; false when it shows nothing.
bool cellOf(const ShownElement &s, const CellLook &look, TableCell *c)
{
    const Element &e = *s.element;
    c->bold = e.font.bold;
    c->align = e.align;
    const bool masked = look.masked;
    const Value *v = &s.value;
    static const Value zero = Value::ofNumber(0);
    if (look.data && v->kind == Value::Kind::Null && masked)
        v = &zero; // a masked empty figure prints as 0
    switch (v->kind) {
    case Value::Kind::Number:
        if (!look.data)
            break;
        c->type = TableCell::Type::Number;
        c->masked = masked;
        if (!s.text.isEmpty())
            c->text = s.text.trimmed();
        if (masked) {
            c->fraction = look.fraction;
            if (c->fraction.isEmpty()) {
                // A whole-number mask (the forms' quantities) only hides the fraction: the cell
                // keeps the value and shows it whole, so the sheet's sums agree with the line sums.
                c->number = std::round(v->number * 1e6) / 1e6;
            } else if (const Kopecks k = c->fraction == u"00" ? roundToKopecks(v->number) : Kopecks{}; k.exact) {
                // Kopecks, the mask's own rounding: the double nearest the printed figure.
                c->number = double(k.total) / 100.0;
            } else {
                // Figures to the cent as printed, so a sum over the sheet's cells agrees with the page.
                const QString plain = formatMasked(v->number, QStringLiteral("0.") + c->fraction, QStringLiteral("."));
                c->number = plain.toDouble();
            }
        } else {
            c->number = v->number;
        }
        return true;
    case Value::Kind::Date:
        if (!v->date.isValid())
            return false;
        c->type = TableCell::Type::Date;
        c->date = v->date;
        c->text = s.text;
        return true;
    case Value::Kind::Null:
    case Value::Kind::Invalid:
        return false;
    case Value::Kind::Text:
        break;
    }
    c->type = TableCell::Type::Text;
    c->text = s.text.trimmed();
    if (e.kind == ElementKind::Label && e.figure && figureOf(c->text, &c->number)) {
        c->type = TableCell::Type::Number;
        return true;
    }
    return !c->text.isEmpty();
}

// A caption that says the line is a total, bold or not.
bool namesATotal(const QString &text)
{
    return text.startsWith(u"Итого", Qt::CaseInsensitive) || text.startsWith(u"Всего", Qt::CaseInsensitive);
}

// Two elements in one cell (a caption and its value): one text.
void merge(TableCell &into, const TableCell &next)
{
    const QString joined = into.text + QLatin1Char(' ') + next.text;
    into.type = TableCell::Type::Text;
    into.text = joined;
    into.bold = into.bold && next.bold;
}

} // namespace

ReportTable tabulate(const ReportJob &job)
{
    ReportTable table;
    ReportTable head = tabulate(job, [&](const ReportTable &, TableRow &&row) { table.rows.push_back(std::move(row)); });
    table.title = std::move(head.title);
    table.columnWidths = std::move(head.columnWidths);
    return table;
}

ReportTable tabulate(const ReportJob &job, const RowSink &sink, FigureText figures)
{
    ReportTable table;
    table.title = job.title;
    Grid grid;
    Coord pageWidth = 0;
    for (const ReportJob::Member &m : job.members)
        if (m.report) {
            grid.addReport(*m.report);
            pageWidth = std::max(pageWidth, m.report->page.printableWidth());
        }
    grid.finish(pageWidth);
    table.columnWidths = grid.widths();

    // How a band's elements fall into rows and columns depends on where they stand alone:
    // found the first time the band shows and kept for its every other showing.
    struct BandPlan {
        std::vector<const Element *> elements; // the shown elements it was made for, in order
        std::vector<std::vector<int>> lines;   // indexes into them, line by line from the top, each by x
        std::vector<CellLook> looks;           // by index
        std::vector<int> columns;              // by index
    };
    std::unordered_map<const Element *, BandPlan> plans; // by the band's first shown element
    auto planOf = [&](const std::vector<ShownElement> &shown) -> const BandPlan & {
        BandPlan &plan = plans[shown.front().element];
        const bool same = plan.elements.size() == shown.size()
                          && std::equal(plan.elements.begin(), plan.elements.end(), shown.begin(),
                                        [](const Element *e, const ShownElement &s) { return e == s.element; });
        if (same)
            return plan;
        plan = BandPlan{};
        // Lines of the band by their top, each its own row.
        std::map<Coord, std::vector<int>> lines;
        for (size_t i = 0; i < shown.size(); ++i) {
            const Element &e = *shown[i].element;
            plan.elements.push_back(&e);
            plan.looks.push_back(lookOf(e));
            plan.columns.push_back(grid.columnOf(e.x));
            if (!showsText(e))
                continue;
            auto it = lines.lower_bound(e.y - rowSlack);
            if (it == lines.end() || it->first > e.y + rowSlack)
                it = lines.emplace(e.y, std::vector<int>{}).first;
            it->second.push_back(int(i));
        }
        for (auto &[y, line] : lines) {
            std::stable_sort(line.begin(), line.end(),
                             [&](int a, int b) { return shown[size_t(a)].element->x < shown[size_t(b)].element->x; });
            plan.lines.push_back(std::move(line));
        }
        return plan;
    };

    ReportLayout layout(job);
    layout.setRowsOnly(true); // rows are all a sheet takes: no page is laid out
    layout.setFigureTexts(figures == FigureText::AsPrinted);
    layout.setBandObserver([&](const Report &, BandRole role, const std::vector<ShownElement> &shown) {
        if (shown.empty())
            return;
        const BandPlan &plan = planOf(shown);
        for (const std::vector<int> &line : plan.lines) {
            TableRow row;
            row.role = role;
            row.cells.reserve(line.size());
            bool caption = false;
            for (const int i : line) {
                TableCell c;
                if (!cellOf(shown[size_t(i)], plan.looks[size_t(i)], &c))
                    continue;
                c.column = plan.columns[size_t(i)];
                caption = caption || (c.type == TableCell::Type::Text && (c.bold || namesATotal(c.text)));
                if (!row.cells.empty() && row.cells.back().column >= c.column) {
                    // A caption and its text share their cell; a figure keeps a cell of its own
                    // beside its caption, so that it stays a number.
                    if (row.cells.back().type == TableCell::Type::Text && c.type == TableCell::Type::Text) {
                        merge(row.cells.back(), c);
                        continue;
                    }
                    c.column = row.cells.back().column + 1;
                }
                row.cells.push_back(std::move(c));
            }
            if (row.cells.empty())
                continue;
            row.total = (role == BandRole::GroupFooter || role == BandRole::Summary) && caption;
            if (row.total)
                for (TableCell &c : row.cells)
                    c.bold = true;
            sink(table, std::move(row));
        }
    });
    // Walked once to the end: the readers may stream. They are put back as they were, also
    // when a write fails and throws.
    struct SinglePass {
        const ReportJob &job;
        explicit SinglePass(const ReportJob &j) : job(j) { set(true); }
        ~SinglePass() { set(false); }
        void set(bool on) const
        {
            for (const ReportJob::Member &m : job.members)
                if (m.reader)
                    m.reader->setSinglePass(on);
        }
    } singlePass(job);
    layout.run();
    return table;
}

bool saveSpreadsheet(const ReportTable &table, const QString &fileName, SpreadsheetKind kind, QString *error)
{
    return kind == SpreadsheetKind::Xlsx ? writeXlsx(table, fileName, error) : writeCsv(table, fileName, error);
}

bool saveSpreadsheet(const ReportTable &head, const RowSource &next, const QString &fileName, SpreadsheetKind kind,
                     QString *error)
{
    TableRow row;
    if (kind == SpreadsheetKind::Xlsx) {
        XlsxStream out(fileName, head.title, head.columnWidths);
        while (next(row) && out.add(row))
            row = TableRow{};
        return out.finish(error);
    }
    SafeFile out(fileName);
    if (out.open()) {
        out.write(csvStart());
        QByteArray lines;
        const int columns = int(head.columnWidths.size());
        while (next(row)) {
            lines += csvLine(row, columns);
            row = TableRow{};
            if (lines.size() >= (1 << 20)) {
                out.write(lines);
                lines.clear();
            }
        }
        out.write(lines);
        if (out.commit())
            return true;
    }
    if (error)
        *error = out.errorText();
    return false;
}

bool saveSpreadsheet(const ReportJob &job, const QString &fileName, SpreadsheetKind kind, QString *error,
                     qint64 *rows)
{
    qint64 written = 0;
    if (!rows)
        rows = &written;
    *rows = 0;
    if (kind == SpreadsheetKind::Xlsx) {
        std::unique_ptr<XlsxStream> out;
        const ReportTable head = tabulate(
            job,
            [&](const ReportTable &h, TableRow &&row) {
                if (!out)
                    out = std::make_unique<XlsxStream>(fileName, h.title, h.columnWidths);
                out->add(row);
            },
            FigureText::None);
        if (!out)
            out = std::make_unique<XlsxStream>(fileName, head.title, head.columnWidths);
        *rows = out->rows();
        return out->finish(error);
    }
    SafeFile out(fileName);
    if (out.open()) {
        out.write(csvStart());
        QByteArray lines;
        tabulate(
            job,
            [&](const ReportTable &h, TableRow &&row) {
                lines += csvLine(row, int(h.columnWidths.size()));
                ++*rows;
                if (lines.size() >= (1 << 20)) {
                    out.write(lines);
                    lines.clear();
                }
            },
            FigureText::None);
        out.write(lines);
        if (out.commit())
            return true;
    }
    if (error)
        *error = out.errorText();
    return false;
}

} // namespace varnok::report
