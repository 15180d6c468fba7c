#include "ReportLayout.h"

#include "Expression.h"
#include "ReportDataReader.h"
#include "TextMeasurer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace varnok::report {
namespace {

// Text inside a framed side keeps this far off the line.
constexpr Coord framePadX = 50;
constexpr Coord framePadY = 20;
// Text that does not fit its box is set in steps of half a point, never below 5 pt.
constexpr int minFontTenths = 50;
constexpr int fontStepTenths = 5;

struct PreparedElement {
    const Element *def = nullptr;
    Expression expr;
    bool hasExpr = false;
    int font = 0;
};

struct PreparedBand {
    const Band *def = nullptr;
    BandRole role = BandRole::Detail;
    std::vector<PreparedElement> elements;
    // Where a growing box moves others, found once from the band's geometry: the elements
    // whose tops lie under element i (they move down), those that hold i between their top
    // and bottom (their bottoms move down), and i's neighbours on its line (they move as i
    // does, so a line of a form stays a line). Empty when nothing in the band grows.
    std::vector<std::vector<int>> below, around, beside;
    std::vector<int> byBottom; // element indexes, lowest bottom edge first
    bool prints() const { return def && def->prints(); }
};

struct PreparedGroup {
    Expression key;
    bool hasKey = false;
    PreparedBand header, footer, continued;
};

// A band evaluated once for one record: measured, waiting to be placed and committed.
struct BandOut {
    Coord height = 0;
    std::vector<PageItem> items; // y from the band's top, x from the left margin
    int level = -1;              // a group's header or footer: the group's index
    bool opens = false;          // a header: the group starts here
    std::shared_ptr<const BandOut> continued; // a header: what further pages of its group repeat
};

struct Member {
    const Report *report = nullptr;
    ReportDataReader *reader = nullptr;
    ExpressionScope scope;
    PreparedBand title, columnHeader, detail, summary;
    std::vector<PreparedGroup> groups;
    std::vector<const Expression *> sumOwners; // every formula that holds a SUM
    std::vector<double> sums, pending;
    std::vector<QVariant> row, nextRow;
    std::vector<Value> keys, nextKeys;
};

} // namespace

struct ReportLayout::State {
    enum class Phase { MemberStart, FirstRow, Rows, EmptyRow, Finish, Done };

    ReportJob job;
    ReportDocument doc;
    QStringList errors;
    TextMeasurer measure;
    Phase phase = Phase::MemberStart;
    size_t memberIndex = 0;
    std::unique_ptr<Member> m;
    BandObserver observer;
    bool repeatingHeader = false; // the column header of a new page: shown, not observed
    bool rowsOnly = false;        // only the observer wants the bands: nothing is measured or placed
    bool figureTexts = true;      // rows only: figures and dates come with their printed texts
    std::vector<ShownElement> shownRows; // rows only: the band being observed, its room kept

    // Paginator
    bool pageOpen = false;
    bool forceNewPage = false;
    bool fresh = false;          // nothing but the column header on the page yet
    bool headerActive = false;   // the member's column header repeats on new pages
    PageSetup setup;
    Coord cursor = 0;
    Coord bottom = 0;
    // Per group level: what a new page repeats while the group's bands go on, from the header
    // placed last; none once its footer is placed or a new group of its level starts.
    std::vector<std::shared_ptr<const BandOut>> continuations;

    void prepareBand(PreparedBand &pb, const Band &band, BandRole role)
    {
        pb.def = &band;
        pb.role = role;
        pb.elements.clear();
        pb.elements.reserve(band.elements.size());
        for (const Element &e : band.elements) {
            PreparedElement pe;
            pe.def = &e;
            pe.font = doc.fontIndex(e.font);
            if (e.kind == ElementKind::Field) {
                FieldRef ref{m->report->dataset, e.text.trimmed()};
                const qsizetype dot = ref.field.indexOf(u'.');
                if (dot >= 0) {
                    ref.dataset = ref.field.left(dot);
                    ref.field = ref.field.mid(dot + 1);
                }
                pe.expr.setField(ref, m->scope);
                pe.hasExpr = true;
            } else if (e.kind == ElementKind::Expression) {
                QString error;
                pe.hasExpr = pe.expr.parse(e.text, m->scope, &error);
                if (!pe.hasExpr)
                    errors.append(error);
            }
            pb.elements.push_back(std::move(pe));
        }
        for (const PreparedElement &pe : pb.elements)
            if (!pe.expr.sums().empty())
                m->sumOwners.push_back(&pe.expr);
        prepareGrowth(pb);
    }

    static bool across(const Element &a, const Element &b)
    {
        return a.x < b.x + qMax<Coord>(b.width, 1) && b.x < a.x + qMax<Coord>(a.width, 1);
    }

    // Boxes that start on the same line within a millimetre and stand at most 3 mm apart: a caption and
    // its field, the cells of a row.
    static bool neighbours(const Element &a, const Element &b)
    {
        constexpr Coord sameLine = 100, near = 300;
        return std::abs(a.y - b.y) < sameLine && a.x <= b.x + b.width + near && b.x <= a.x + a.width + near;
    }

    static void prepareGrowth(PreparedBand &pb)
    {
        const Band &band = *pb.def;
        pb.below.clear();
        pb.around.clear();
        pb.beside.clear();
        pb.byBottom.clear();
        if (std::none_of(band.elements.begin(), band.elements.end(), [](const Element &e) { return e.autoStretch; }))
            return;
        const int n = int(band.elements.size());
        pb.below.resize(size_t(n));
        pb.around.resize(size_t(n));
        pb.beside.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const Element &a = band.elements[size_t(i)];
            const Coord bottom = a.y + a.height;
            for (int j = 0; j < n; ++j) {
                const Element &b = band.elements[size_t(j)];
                if (i != j && a.kind != ElementKind::VLine && b.kind != ElementKind::VLine && neighbours(a, b))
                    pb.beside[size_t(i)].push_back(j);
                if (i == j || !across(a, b))
                    continue;
                if (b.y >= bottom)
                    pb.below[size_t(i)].push_back(j);
                else if (b.y <= a.y && b.y + b.height >= bottom)
                    pb.around[size_t(i)].push_back(j);
            }
            pb.byBottom.push_back(i);
        }
        std::stable_sort(pb.byBottom.begin(), pb.byBottom.end(), [&](int l, int r) {
            const Element &a = band.elements[size_t(l)], &b = band.elements[size_t(r)];
            return a.y + a.height < b.y + b.height;
        });
    }

    void prepareMember(const ReportJob::Member &jm)
    {
        m = std::make_unique<Member>();
        m->report = jm.report;
        m->reader = jm.reader;
        const Report &r = *jm.report;
        m->groups.resize(r.groups.size());
        // Sum owners point into the prepared bands, which do not move once built.
        prepareBand(m->title, r.title, BandRole::Title);
        prepareBand(m->columnHeader, r.columnHeader, BandRole::ColumnHeader);
        for (size_t i = 0; i < r.groups.size(); ++i) {
            PreparedGroup &g = m->groups[i];
            const QString key = r.groups[i].key.trimmed();
            if (!key.isEmpty()) {
                QString error;
                g.hasKey = g.key.parse(key, m->scope, &error);
                if (!g.hasKey)
                    errors.append(error);
            }
            prepareBand(g.header, r.groups[i].header, BandRole::GroupHeader);
            prepareBand(g.footer, r.groups[i].footer, BandRole::GroupFooter);
            prepareBand(g.continued, r.groups[i].continued, BandRole::GroupHeader);
        }
        prepareBand(m->detail, r.detail, BandRole::Detail);
        prepareBand(m->summary, r.summary, BandRole::Summary);
        m->sums.assign(size_t(m->scope.sumCount()), 0.0);
        m->pending.assign(m->sums.size(), 0.0);
        m->row.assign(m->scope.fields().size(), QVariant());
        m->nextRow = m->row;
        continuations.assign(m->groups.size(), nullptr);
    }

    void readRow(std::vector<QVariant> &row)
    {
        const auto &fields = m->scope.fields();
        for (size_t i = 0; i < fields.size(); ++i)
            row[i] = m->reader->value(fields[i].dataset, fields[i].field);
    }

    void readKeys(const std::vector<QVariant> &row, std::vector<Value> &keys)
    {
        keys.resize(m->groups.size());
        EvalContext ctx{&row, &m->sums, nullptr};
        for (size_t i = 0; i < m->groups.size(); ++i)
            keys[i] = m->groups[i].hasKey ? m->groups[i].key.evaluate(ctx) : Value{};
    }

    // ---- measuring a band

    // A figure is printed whole: when it is wider than its cell, the air its mask adds goes
    // first, then the font steps down to the floor size, and past that the figure overflows.
    // Returns the text to print; font, line height and box change only when they must.
    QString fitFigure(const QString &text, Coord inner, FontSpec &f, Coord &textW)
    {
        if (measure.width(f, text) <= inner)
            return text;
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        const QString kept = measure.fit(f, text, inner);
        if (kept.size() >= end)
            return kept;
        qsizetype start = 0;
        while (start < end && text[start] == u' ')
            ++start;
        const QString bare = text.mid(start, end - start);
        while (f.tenthsPt > minFontTenths && measure.width(f, bare) > inner)
            f.tenthsPt = qMax(minFontTenths, f.tenthsPt - fontStepTenths);
        const Coord need = measure.width(f, bare);
        if (need > inner)
            textW = need;
        return bare;
    }

    // A wrapped text breaks between words; a word wider than its box makes the whole text
    // smaller (down to the floor) rather than being broken inside.
    void fitWords(const QString &text, Coord inner, FontSpec &f)
    {
        while (f.tenthsPt > minFontTenths && measure.widestWord(f, text) > inner)
            f.tenthsPt = qMax(minFontTenths, f.tenthsPt - fontStepTenths);
    }

    static bool looksLikeFigure(const QString &text)
    {
        bool digit = false;
        for (QChar c : text) {
            if (c.isDigit())
                digit = true;
            else if (!(c.isSpace() || c == u'.' || c == u',' || c == u'-' || c == u'+' || c == u'%'
                       || c == u'/' || c == u':' || c == u'\u2212'))
                return false;
        }
        return digit;
    }

    BandOut evaluate(const PreparedBand &pb, const EvalContext &ctx)
    {
        BandOut out;
        const Band &band = *pb.def;
        out.height = band.height;
        struct Sized {
            QStringList lines;
            Coord width = 0, height = 0;
            Coord lineHeight = 0;
            int font = -1;      // a smaller size of the element's font, when one was needed
            Coord lift = 0;     // how far the smaller text moves down to keep the baseline
            Coord textW = -1;   // a figure wider than its cell at the smallest size
        };
        std::vector<ShownElement> shown;
        const bool observed = observer && !repeatingHeader;
        if (rowsOnly) {
            if (!observed)
                return out;
            std::vector<ShownElement> &rows = shownRows;
            rows.clear();
            for (const PreparedElement &pe : pb.elements) {
                const Element &e = *pe.def;
                if (e.kind == ElementKind::Label)
                    rows.push_back(ShownElement{&e, Value::ofText(e.text), e.text});
                else if (e.kind == ElementKind::Field || e.kind == ElementKind::Expression) {
                    Value value = pe.hasExpr ? pe.expr.evaluate(ctx) : Value{};
                    QString text = figureTexts || value.kind == Value::Kind::Text ? value.display(e.mask) : QString();
                    rows.push_back(ShownElement{&e, std::move(value), std::move(text)});
                }
            }
            observer(*m->report, pb.role, rows);
            return out;
        }
        std::vector<Sized> sized(pb.elements.size());
        for (size_t i = 0; i < pb.elements.size(); ++i) {
            const PreparedElement &pe = pb.elements[i];
            const Element &e = *pe.def;
            Sized &s = sized[i];
            s.width = e.width;
            s.height = e.height;
            if (e.kind != ElementKind::Label && e.kind != ElementKind::Field
                && e.kind != ElementKind::Expression)
                continue;
            Value value;
            if (e.kind != ElementKind::Label && pe.hasExpr)
                value = pe.expr.evaluate(ctx);
            const QString text = e.kind == ElementKind::Label ? e.text : value.display(e.mask);
            if (observed)
                shown.push_back(ShownElement{&e, e.kind == ElementKind::Label ? Value::ofText(e.text) : value, text});
            FontSpec f = e.font;
            const Coord padL = (e.frame & FrameLeft) ? framePadX : 0;
            const Coord padR = (e.frame & FrameRight) ? framePadX : 0;
            const Coord padT = (e.frame & FrameTop) ? framePadY : 0;
            const Coord padB = (e.frame & FrameBottom) ? framePadY : 0;
            if (e.autoSize && !e.wordWrap)
                s.width = qMax(s.width, measure.width(f, text) + padL + padR);
            const Coord inner = qMax(0, s.width - padL - padR);
            if (e.wordWrap) {
                fitWords(text, inner, f);
                s.lineHeight = measure.lineHeight(f);
                s.lines = measure.wrap(f, text, inner);
                if (e.shrinkToFit)
                    shrinkLines(text, inner, qMax(0, s.height - padT - padB), f, s);
                const Coord needed = Coord(s.lines.size()) * s.lineHeight + padT + padB;
                if (e.autoStretch) {
                    s.height = qMax(s.height, needed);
                } else {
                    const qsizetype room = qMax<qsizetype>(1, (s.height - padT - padB) / qMax(1, s.lineHeight));
                    if (s.lines.size() > room)
                        s.lines = s.lines.mid(0, room);
                }
            } else {
                const bool figure = !e.mask.isEmpty() || value.kind == Value::Kind::Number
                    || value.kind == Value::Kind::Date || looksLikeFigure(text);
                if (e.shrinkToFit && !figure)
                    while (f.tenthsPt > minFontTenths && measure.width(f, text) > inner)
                        f.tenthsPt = qMax(minFontTenths, f.tenthsPt - fontStepTenths);
                s.lines = QStringList{figure ? fitFigure(text, inner, f, s.textW) : measure.fit(f, text, inner)};
                s.lineHeight = measure.lineHeight(f);
            }
            if (!(f == e.font)) {
                s.font = doc.fontIndex(f);
                if (!e.wordWrap)
                    s.lift = qMax(0, measure.ascent(e.font) - measure.ascent(f));
            }
        }
        // Boxes that grew move what lies under them and stretch what holds them.
        std::vector<Coord> top(pb.elements.size()), height(pb.elements.size());
        for (size_t i = 0; i < pb.elements.size(); ++i) {
            top[i] = pb.elements[i].def->y;
            height[i] = sized[i].height;
        }
        Coord grow = 0;
        if (!pb.byBottom.empty())
            grow = arrange(pb, top, height);
        out.height = band.height + grow;
        for (size_t i = 0; i < pb.elements.size(); ++i) {
            const PreparedElement &pe = pb.elements[i];
            const Element &e = *pe.def;
            Sized &s = sized[i];
            // Cells of a table row that reach the band's bottom grow with it, so a row with
            // one wrapped cell stays a row of equal cells.
            if (grow > 0 && e.y + e.height >= band.height
                && (e.frame != FrameNone || e.kind == ElementKind::VLine
                    || e.kind == ElementKind::Rectangle))
                height[i] = qMax(height[i], out.height - top[i]);
            TextBox box{s.lines, s.lineHeight, s.font < 0 ? pe.font : s.font, s.lift, s.textW};
            emitElement(out, pe, box, top[i], s.width, height[i]);
        }
        if (observed)
            observer(*m->report, pb.role, shown);
        return out;
    }

    struct TextBox {
        const QStringList &lines;
        Coord lineHeight = 0;
        int font = 0;
        Coord lift = 0;
        Coord overflowW = -1; // the text's own width when it is wider than the cell
    };

    // Moves the elements under a grown box down by its growth, and lengthens the elements
    // around it, passing the movement on until it settles. Returns how far the band's bottom
    // moves: the most any element's bottom did, so the air at the band's foot is kept.
    static Coord arrange(const PreparedBand &pb, std::vector<Coord> &top, std::vector<Coord> &height)
    {
        const size_t n = pb.elements.size();
        std::vector<Coord> shift(n, 0), stretch(n, 0), moved(n, 0);
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            any = any || height[i] > pb.elements[i].def->height;
        if (!any)
            return 0;
        // Each pass settles at least the next lowest bottom; the movements only grow.
        for (size_t pass = 0; pass <= 2 * n; ++pass) {
            bool changed = false;
            for (int i : pb.byBottom)
                for (int j : pb.beside[size_t(i)])
                    if (shift[size_t(j)] < shift[size_t(i)]) {
                        shift[size_t(j)] = shift[size_t(i)];
                        changed = true;
                    }
            for (int i : pb.byBottom) {
                const Element &e = *pb.elements[size_t(i)].def;
                const Coord d = qMax(shift[size_t(i)] + height[size_t(i)] - e.height, stretch[size_t(i)]);
                if (d == moved[size_t(i)])
                    continue;
                moved[size_t(i)] = d;
                changed = true;
                for (int j : pb.below[size_t(i)])
                    shift[size_t(j)] = qMax(shift[size_t(j)], d);
                for (int j : pb.around[size_t(i)])
                    stretch[size_t(j)] = qMax(stretch[size_t(j)], d);
            }
            if (!changed)
                break;
        }
        Coord grow = 0;
        for (size_t i = 0; i < n; ++i) {
            const Element &e = *pb.elements[i].def;
            top[i] = e.y + shift[i];
            height[i] = qMax(height[i], e.height + moved[i] - shift[i]);
            grow = qMax(grow, moved[i]);
        }
        return grow;
    }

    // A wrapped text that must keep its box: smaller until its lines fit the height.
    void shrinkLines(const QString &text, Coord inner, Coord room, FontSpec &f, auto &s)
    {
        while (f.tenthsPt > minFontTenths && Coord(s.lines.size()) * s.lineHeight > room) {
            f.tenthsPt = qMax(minFontTenths, f.tenthsPt - fontStepTenths);
            s.lineHeight = measure.lineHeight(f);
            s.lines = measure.wrap(f, text, inner);
        }
    }

    void emitElement(BandOut &out, const PreparedElement &pe, const TextBox &box, Coord y, Coord w, Coord h)
    {
        const QStringList &lines = box.lines;
        const Element &e = *pe.def;
        PageItem it;
        it.penWidth = e.penWidth;
        it.penStyle = e.penStyle;
        switch (e.kind) {
        case ElementKind::HLine:
            it.kind = PageItem::Kind::Line;
            it.x = e.x;
            it.y = y + h / 2;
            it.w = w;
            out.items.push_back(it);
            return;
        case ElementKind::VLine:
            it.kind = PageItem::Kind::Line;
            it.x = e.x + w / 2;
            it.y = y;
            it.h = h;
            out.items.push_back(it);
            return;
        case ElementKind::Rectangle:
            it.kind = PageItem::Kind::Rect;
            it.x = e.x;
            it.y = y;
            it.w = w;
            it.h = h;
            out.items.push_back(it);
            return;
        default:
            break;
        }
        const Coord padL = (e.frame & FrameLeft) ? framePadX : 0;
        const Coord padR = (e.frame & FrameRight) ? framePadX : 0;
        const Coord padT = (e.frame & FrameTop) ? framePadY : 0;
        const Coord padB = (e.frame & FrameBottom) ? framePadY : 0;
        QString joined = lines.join(u'\n');
        if (!joined.isEmpty() && !(lines.size() == 1 && joined.trimmed().isEmpty())) {
            PageItem t;
            t.kind = PageItem::Kind::Text;
            t.font = quint16(box.font);
            t.align = e.align;
            t.x = e.x + padL;
            t.y = y + padT + box.lift;
            t.w = qMax(0, w - padL - padR);
            t.h = qMax(0, h - padT - padB - box.lift);
            t.lineHeight = box.lineHeight;
            if (box.overflowW > t.w) {
                // Spill to the side the alignment points away from: a right-aligned figure
                // grows to the left, a centred one both ways.
                const Coord extra = box.overflowW - t.w;
                if (e.align == HAlign::Right)
                    t.x -= extra;
                else if (e.align == HAlign::Center)
                    t.x -= extra / 2;
                t.w = box.overflowW;
            }
            t.text = std::move(joined);
            out.items.push_back(std::move(t));
        }
        if (e.frame == FrameAll) {
            it.kind = PageItem::Kind::Rect;
            it.x = e.x;
            it.y = y;
            it.w = w;
            it.h = h;
            out.items.push_back(it);
            return;
        }
        it.kind = PageItem::Kind::Line;
        auto side = [&](quint8 bit, Coord x1, Coord y1, Coord x2, Coord y2) {
            if (!(e.frame & bit))
                return;
            it.x = x1;
            it.y = y1;
            it.w = x2 - x1;
            it.h = y2 - y1;
            out.items.push_back(it);
        };
        side(FrameTop, e.x, y, e.x + w, y);
        side(FrameBottom, e.x, y + h, e.x + w, y + h);
        side(FrameLeft, e.x, y, e.x, y + h);
        side(FrameRight, e.x + w, y, e.x + w, y + h);
    }

    // ---- placing on pages

    void openPage()
    {
        if (rowsOnly)
            return;
        if (!doc.pages.empty())
            doc.pages.back().squeeze();
        ReportPage page;
        page.width = setup.pageWidth();
        page.height = setup.pageHeight();
        doc.pages.push_back(std::move(page));
        pageOpen = true;
        forceNewPage = false;
        cursor = setup.marginTop;
        bottom = qMax(cursor, setup.pageHeight() - setup.marginBottom);
        if (headerActive && m && m->columnHeader.prints()) {
            EvalContext ctx{&m->row, &m->sums, nullptr};
            repeatingHeader = true;
            BandOut header = evaluate(m->columnHeader, ctx);
            repeatingHeader = false;
            put(std::move(header));
        }
        for (const auto &c : continuations)
            if (c)
                put(BandOut(*c));
        fresh = true;
    }

    void closeGroups(int level)
    {
        for (size_t i = size_t(qMax(0, level)); i < continuations.size(); ++i)
            continuations[i].reset();
    }

    // Writes a band at the cursor; whatever lies below the page's printable bottom is cut.
    void put(BandOut &&band)
    {
        if (rowsOnly)
            return;
        const Coord room = bottom - cursor;
        ReportPage &page = doc.pages.back();
        for (PageItem &it : band.items) {
            if (band.height > room && !clip(it, room))
                continue;
            it.x += setup.marginLeft;
            it.y += cursor;
            page.append(it);
        }
        cursor += qMin(band.height, room);
        fresh = false;
        if (band.level >= 0) {
            // Placed, a header makes its group continue on later pages; a footer ends it.
            closeGroups(band.level);
            if (band.opens)
                continuations[size_t(band.level)] = std::move(band.continued);
        }
    }

    static bool clip(PageItem &it, Coord room)
    {
        switch (it.kind) {
        case PageItem::Kind::Text: {
            if (it.lineHeight <= 0 || it.y >= room)
                return false;
            const qsizetype fit = (room - it.y) / it.lineHeight;
            if (fit <= 0)
                return false;
            QStringList lines = it.lines();
            if (lines.size() > fit)
                it.text = lines.mid(0, fit).join(u'\n');
            it.h = qMin(it.h, room - it.y);
            return true;
        }
        case PageItem::Kind::Line: {
            Coord y1 = it.y, y2 = it.y + it.h;
            if (qMin(y1, y2) > room)
                return false;
            y1 = qMin(y1, room);
            y2 = qMin(y2, room);
            it.y = y1;
            it.h = y2 - y1;
            return true;
        }
        case PageItem::Kind::Rect:
            if (it.y >= room)
                return false;
            it.h = qMin(it.h, room - it.y);
            return true;
        }
        return false;
    }

    // A band that does not fit starts one new page; if an empty page is too small as well it
    // is cut there, never carried on.
    void place(BandOut &&band)
    {
        if (rowsOnly)
            return;
        if (band.opens)
            closeGroups(band.level); // the group before it does not go on over the page
        if (!pageOpen || forceNewPage)
            openPage();
        if (band.height > bottom - cursor && !fresh)
            openPage();
        put(std::move(band));
    }

    // ---- keeping bands together
    //
    // A group header never ends a page alone: it waits for the first detail row of its group
    // (with any headers nested in it), and a group footer takes the group's last detail row
    // with it. Such a run of bands is held here and placed as one block: when the block does
    // not fit the rest of the page it starts the next one, unless it would not fit a whole
    // page either; then its bands go one by one as any others.

    enum class Role { Other, Header, Detail, Footer };
    std::vector<BandOut> held;
    bool heldWantsNext = false;   // ends with a header: the next band joins
    bool heldTakesFooter = false; // ends with a detail or footer: a footer joins

    void keep(BandOut &&band, Role role)
    {
        if (rowsOnly)
            return;
        const bool joins = role == Role::Header ? heldWantsNext
            : role == Role::Footer             ? (heldWantsNext || heldTakesFooter)
            : role == Role::Detail             ? heldWantsNext
                                               : false;
        if (!joins)
            flushHeld();
        if (role == Role::Other) {
            place(std::move(band));
            return;
        }
        held.push_back(std::move(band));
        heldWantsNext = role == Role::Header;
        heldTakesFooter = role != Role::Header;
    }

    // The room of a new page under its column header.
    Coord freshRoom() const
    {
        Coord room = setup.pageHeight() - setup.marginTop - setup.marginBottom;
        if (headerActive && m && m->columnHeader.prints())
            room -= m->columnHeader.def->height;
        for (const auto &c : continuations)
            if (c)
                room -= c->height;
        return room;
    }

    void flushHeld()
    {
        heldWantsNext = heldTakesFooter = false;
        if (held.empty())
            return;
        std::vector<BandOut> block;
        block.swap(held);
        if (block.front().opens)
            closeGroups(block.front().level);
        if (!pageOpen || forceNewPage)
            openPage();
        Coord total = 0;
        for (const BandOut &b : block)
            total += b.height;
        if (total > bottom - cursor && !fresh && total <= freshRoom())
            openPage();
        for (BandOut &b : block)
            place(std::move(b));
    }

    void printBand(const PreparedBand &pb, const EvalContext &ctx, Role role = Role::Other)
    {
        if (!pb.prints())
            return;
        keep(evaluate(pb, ctx), role);
    }

    // After a band is on its page: SUMs marked so start again.
    void afterPrint(const PreparedBand &pb)
    {
        for (const PreparedElement &pe : pb.elements)
            if (pe.def->resetAfterPrint)
                for (const auto &t : pe.expr.sums())
                    m->sums[size_t(t.slot)] = 0.0;
    }

    void printGroupBand(size_t level, Role role)
    {
        PreparedGroup &g = m->groups[level];
        const PreparedBand &pb = role == Role::Header ? g.header : g.footer;
        EvalContext ctx{&m->row, &m->sums, nullptr};
        const bool continues = role == Role::Header && g.continued.prints() && !rowsOnly;
        if (pb.prints() || continues) {
            BandOut out = pb.prints() ? evaluate(pb, ctx) : BandOut{};
            out.level = int(level);
            out.opens = role == Role::Header;
            if (continues) {
                // Evaluated now, with the group's first record, but not shown to observers.
                repeatingHeader = true;
                out.continued = std::make_shared<const BandOut>(evaluate(g.continued, ctx));
                repeatingHeader = false;
            }
            keep(std::move(out), role);
        }
        afterPrint(pb);
    }

    void printDetail()
    {
        // The record's share of every SUM is fixed once; the detail band shows it as counted
        // and it is added when the band is placed, whichever page that is.
        EvalContext plain{&m->row, &m->sums, nullptr};
        std::fill(m->pending.begin(), m->pending.end(), 0.0);
        for (const Expression *ex : m->sumOwners)
            for (const auto &t : ex->sums())
                m->pending[size_t(t.slot)] = ex->sumArgument(t, plain);
        EvalContext withRecord{&m->row, &m->sums, &m->pending};
        printBand(m->detail, withRecord, Role::Detail);
        for (size_t i = 0; i < m->sums.size(); ++i)
            m->sums[i] += m->pending[i];
        afterPrint(m->detail);
    }

    // ---- the walk

    bool step()
    {
        switch (phase) {
        case Phase::MemberStart:
            startMember();
            return true;
        case Phase::FirstRow:
            for (size_t i = 0; i < m->groups.size(); ++i)
                printGroupBand(i, Role::Header);
            phase = Phase::Rows;
            return true;
        case Phase::Rows:
            rowStep();
            return true;
        case Phase::EmptyRow:
            printDetail();
            phase = Phase::Finish;
            return true;
        case Phase::Finish: {
            flushHeld();
            closeGroups(0);
            EvalContext ctx{&m->row, &m->sums, nullptr};
            printBand(m->summary, ctx);
            afterPrint(m->summary);
            headerActive = false;
            ++memberIndex;
            phase = Phase::MemberStart;
            return true;
        }
        case Phase::Done:
            break;
        }
        return false;
    }

    void startMember()
    {
        while (memberIndex < job.members.size() && !job.members[memberIndex].report)
            ++memberIndex;
        if (memberIndex >= job.members.size()) {
            m.reset();
            phase = Phase::Done;
            return;
        }
        prepareMember(job.members[memberIndex]);
        ReportDataReader *reader = m->reader;
        const bool empty = !reader || !reader->isOpen() || !reader->first();
        if (empty && !m->report->printIfEmpty) {
            ++memberIndex;
            return;
        }
        if (!empty) {
            // The title and the first page's header already see the first record.
            readRow(m->row);
            readKeys(m->row, m->keys);
        }
        if (pageOpen && !(m->report->page == setup))
            forceNewPage = true;
        setup = m->report->page;
        headerActive = false;
        {
            EvalContext ctx{&m->row, &m->sums, nullptr};
            if (m->title.prints()) {
                place(evaluate(m->title, ctx));
                afterPrint(m->title);
            }
            headerActive = true;
            if (m->columnHeader.prints()) {
                BandOut header = evaluate(m->columnHeader, ctx);
                // A page opened here prints the column header itself.
                if (!pageOpen || forceNewPage || (header.height > bottom - cursor && !fresh))
                    openPage();
                else
                    put(std::move(header));
            }
        }
        phase = empty ? Phase::EmptyRow : Phase::FirstRow;
    }

    void rowStep()
    {
        printDetail();
        const bool hasNext = m->reader->next();
        size_t changed = 0; // outermost group whose key changes
        if (hasNext) {
            readRow(m->nextRow);
            readKeys(m->nextRow, m->nextKeys);
            changed = m->groups.size();
            for (size_t i = 0; i < m->groups.size(); ++i)
                if (!(m->keys[i] == m->nextKeys[i])) {
                    changed = i;
                    break;
                }
        }
        // Close the ending groups inner first with this record's values, then open them
        // again with the next record's.
        for (size_t i = m->groups.size(); i > changed; --i)
            printGroupBand(i - 1, Role::Footer);
        if (!hasNext) {
            phase = Phase::Finish;
            return;
        }
        m->row.swap(m->nextRow);
        m->keys.swap(m->nextKeys);
        for (size_t i = changed; i < m->groups.size(); ++i)
            printGroupBand(i, Role::Header);
    }
};

ReportLayout::ReportLayout(const ReportJob &job)
    : d(std::make_unique<State>())
{
    d->job = job;
    d->doc.title = job.title;
}

ReportLayout::~ReportLayout() = default;

void ReportLayout::setBandObserver(BandObserver observer) { d->observer = std::move(observer); }

void ReportLayout::setRowsOnly(bool rowsOnly) { d->rowsOnly = rowsOnly; }

void ReportLayout::setFigureTexts(bool wanted) { d->figureTexts = wanted; }

bool ReportLayout::step() { return d->step(); }

void ReportLayout::run()
{
    while (d->step()) {
    }
}

void ReportLayout::layoutPages(int count)
{
    while (completePages() < count && d->step()) {
    }
}

bool ReportLayout::finished() const { return d->phase == State::Phase::Done; }

int ReportLayout::completePages() const
{
    const int n = d->doc.pageCount();
    return finished() ? n : qMax(0, n - 1);
}

const ReportDocument &ReportLayout::document() const { return d->doc; }

ReportDocument ReportLayout::takeDocument()
{
    run();
    return std::move(d->doc);
}

const QStringList &ReportLayout::errors() const { return d->errors; }

ReportDocument layoutReport(const ReportJob &job, QStringList *errors)
{
    ReportLayout layout(job);
    layout.run();
    if (errors)
        *errors = layout.errors();
    return layout.takeDocument();
}

ReportDocument layoutReport(const Report &report, ReportDataReader *reader, QStringList *errors)
{
    return layoutReport(ReportJob(report, reader), errors);
}

} // namespace varnok::report
