#pragma once
#include "ReportTypes.h"

#include <QPageSize>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace varnok::report {

class ReportDataReader;

enum class ElementKind : quint8 {
    Label,      // fixed text (code may change it before a preview)
    Field,      // a field of the current record
    Expression, // a formula over Dataset.FIELD with + - * /, SUM, INT
    HLine,      // a horizontal line through the middle of the box
    VLine,      // a vertical line through the middle of the box
    Rectangle
};

struct Element {
    ElementKind kind = ElementKind::Label;
    QString name;    // for code that changes a caption before a preview
    QString text;    // caption, field name ("FIELD" or "Dataset.FIELD") or formula
    Coord x = 0, y = 0, width = 0, height = 0; // within the band
    FontSpec font;
    HAlign align = HAlign::Left;
    quint8 frame = FrameNone;   // FrameSide bits
    bool wordWrap = false;      // break long text into lines inside the box
    // The box and its band grow downward to fit wrapped text, and whatever lies under the box
    // (overlapping it across) moves down with it; boxes beside it on the same rows grow alike.
    bool autoStretch = false;
    // The text steps down in size until it fits its box (a wrapped one: its lines fit the box's
    // height), as figures do; for forms that must keep their place on a page. At the smallest
    // size the rest is cut, unless autoStretch lets the box grow.
    bool shrinkToFit = false;
    bool autoSize = false;      // a label widens to its text (may reach its neighbour)
    bool resetAfterPrint = false; // SUMs in this element restart once it has printed
    QString mask;               // display mask for numbers; empty: general format
    bool figure = false;        // a label whose caption the program sets to a figure: a number in spreadsheets
    Coord penWidth = 20;        // lines, rectangles and frames
    PenStyle penStyle = PenStyle::Solid;

    // Fluent setters so report modules read like the band layouts they copy.
    Element &setFont(const FontSpec &f) { font = f; return *this; }
    Element &setBold(bool on = true) { font.bold = on; return *this; }
    Element &setSize(double pt) { font.tenthsPt = int(std::lround(pt * 10)); return *this; }
    Element &setAlign(HAlign a) { align = a; return *this; }
    Element &setFrame(quint8 sides = FrameAll) { frame = sides; return *this; }
    Element &setWordWrap(bool on = true) { wordWrap = on; return *this; }
    Element &setAutoStretch(bool on = true) { autoStretch = on; wordWrap = wordWrap || on; return *this; }
    Element &setAutoSize(bool on = true) { autoSize = on; return *this; }
    Element &setShrinkToFit(bool on = true) { shrinkToFit = on; return *this; }
    Element &setMask(const QString &m) { mask = m; return *this; }
    Element &setResetAfterPrint(bool on = true) { resetAfterPrint = on; return *this; }
    Element &setPen(Coord w, PenStyle s = PenStyle::Solid) { penWidth = w; penStyle = s; return *this; }
    Element &setName(const QString &n) { name = n; return *this; }
    Element &setFigure(bool on = true) { figure = on; return *this; }
};

struct Band {
    Coord height = 0; // a band of height 0 prints nothing
    // A deque, so a reference returned by add*() stays valid while more are added.
    std::deque<Element> elements;

    Element &add(ElementKind kind, Coord x, Coord y, Coord w, Coord h, const QString &text = {});
    Element &addLabel(Coord x, Coord y, Coord w, Coord h, const QString &caption)
    {
        return add(ElementKind::Label, x, y, w, h, caption);
    }
    Element &addField(Coord x, Coord y, Coord w, Coord h, const QString &field)
    {
        return add(ElementKind::Field, x, y, w, h, field);
    }
    Element &addExpression(Coord x, Coord y, Coord w, Coord h, const QString &formula)
    {
        return add(ElementKind::Expression, x, y, w, h, formula);
    }
    Element &addHLine(Coord x, Coord y, Coord w, Coord h = 0)
    {
        return add(ElementKind::HLine, x, y, w, h);
    }
    Element &addVLine(Coord x, Coord y, Coord h, Coord w = 0)
    {
        return add(ElementKind::VLine, x, y, w, h);
    }
    Element &addRectangle(Coord x, Coord y, Coord w, Coord h)
    {
        return add(ElementKind::Rectangle, x, y, w, h);
    }
    bool prints() const { return height > 0; }
};

struct Group {
    QString key; // a field or formula; empty: the group never breaks before the last record
    Band header;
    Band footer;
    // Printed at the top of every further page the group runs onto, under the column header
    // (a heading «… (продолжение)» and the table's column heads); evaluated with the header.
    Band continued;
};

struct PageSetup {
    bool landscape = false; // always A4
    Coord marginLeft = mm(10), marginTop = mm(10), marginRight = mm(10), marginBottom = mm(10);

    Coord pageWidth() const { return landscape ? mm(297) : mm(210); }
    Coord pageHeight() const { return landscape ? mm(210) : mm(297); }
    Coord printableWidth() const { return pageWidth() - marginLeft - marginRight; }
    void setMargins(double leftMm, double topMm, double rightMm, double bottomMm)
    {
        marginLeft = mm(leftMm);
        marginTop = mm(topMm);
        marginRight = mm(rightMm);
        marginBottom = mm(bottomMm);
    }
    bool operator==(const PageSetup &) const = default;
};

// A banded report bound to one dataset, walked from its first record to its last.
struct Report {
    QString name;
    QString dataset; // dataset name passed to the reader for fields without one
    PageSetup page;
    Band title;        // once, at the start
    Band columnHeader; // top of every page
    std::vector<Group> groups; // outermost first
    Band detail;       // once per record
    Band summary;      // once, after the last record
    // An empty report prints its title, one detail band with empty values and its summary;
    // with this off it prints nothing at all.
    bool printIfEmpty = true;

    Group &addGroup(const QString &key)
    {
        groups.push_back(Group{key, {}, {}, {}});
        return groups.back();
    }
    // The element of that name in any band, for captions set before a preview.
    Element *element(const QString &name);
};

// What one preview or print lays out: reports one after another on the same pages.
struct ReportJob {
    struct Member {
        const Report *report = nullptr;
        ReportDataReader *reader = nullptr; // may be null: an empty report
    };
    QString title;
    std::vector<Member> members;
    std::optional<QPageSize::PageSizeId> printerPaper; // paper the printer is set to, if given

    ReportJob() = default;
    ReportJob(const Report &report, ReportDataReader *reader)
        : title(report.name)
        , members{{&report, reader}}
    {
    }
};

// Several reports printed as one job, in the order its add-reports event lists them.
class CompositeReport {
public:
    QString title;
    std::optional<QPageSize::PageSizeId> printerPaper;
    std::function<void(CompositeReport &)> onAddReports;

    void addReport(const Report &report, ReportDataReader *reader)
    {
        list_.push_back({&report, reader});
    }
    // Fires the add-reports event on a fresh list and returns the job it describes.
    ReportJob job();

private:
    std::vector<ReportJob::Member> list_;
};

} // namespace varnok::report
