#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;

namespace varnok {

// What the database alias names before the program opens it.
struct DatabasePlace {
    enum class State {
        Ready,        // a folder with the database file, or a server: opened as usual
        Missing,      // no folder, or an empty one: a database can be made there
        NamesTheFile, // the alias names a file, not its folder
        HoldsOther,   // a folder with other things in it and no database file
    };
    State state = State::Ready;
    QString folder;    // the folder of the database (for a named file: the folder it is in)
    QStringList found; // NamesTheFile: the file; HoldsOther: a few of the names in the folder
};
DatabasePlace inspectDatabasePlace();

// Before any window: makes sure there is a database to open. With none it asks whether to make
// an empty one or one with the sample data, in the place the alias names, and makes it; with
// something else there it says what it found and what to do. False: the program stops.
bool prepareDatabase();

// The question box just before it runs (tests answer it by keyboard).
using FirstStartHook = std::function<void(QMessageBox &box)>;
FirstStartHook setFirstStartHook(FirstStartHook hook);

// The tool that loads the sample data: beside the program, in the build tree's tools folder, or
// on the PATH. Empty when there is none.
QString sampleDataTool();

} // namespace varnok
