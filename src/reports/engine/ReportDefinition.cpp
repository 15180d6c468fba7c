/*
 * Adds elements to bands, finds them by name, and assembles a composite report's job.
 */
#include "ReportDefinition.h"

namespace varnok::report {

Element &Band::add(ElementKind kind, Coord x, Coord y, Coord w, Coord h, const QString &text)
{
    Element e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = h;
    e.text = text;
    elements.push_back(std::move(e));
    return elements.back();
}

// Looks through the page bands first, then the groups from the outermost in; the first match wins
// if a name repeats, and null means none.
Element *Report::element(const QString &name)
{
    auto find = [&](Band &b) -> Element * {
        for (Element &e : b.elements)
            if (e.name == name)
                return &e;
        return nullptr;
    };
    for (Band *b : {&title, &columnHeader, &detail, &summary})
        if (Element *e = find(*b))
            return e;
    for (Group &g : groups) {
        if (Element *e = find(g.header))
            return e;
        if (Element *e = find(g.footer))
            return e;
        if (Element *e = find(g.continued))
            return e;
    }
    return nullptr;
}

ReportJob CompositeReport::job()
{
    // Starting empty keeps a second call from listing reports twice. The job copies the list but
    // only points to reports and readers, which must outlive it.
    list_.clear();
    if (onAddReports)
        onAddReports(*this);
    ReportJob j;
    j.title = title;
    j.members = list_;
    j.printerPaper = printerPaper;
    return j;
}

} // namespace varnok::report
