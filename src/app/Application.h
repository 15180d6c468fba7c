#pragma once
#include "Database.h"
#include "DatabaseLock.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace varnok {

// The application object: it owns the one instance of every window and data module, creates
// them in the fixed order at start-up and destroys them in reverse order at the end.
class Application {
public:
    Application();
    ~Application(); // whatever is still alive goes, in reverse order of creation
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Start-up up to the event loop: the splash, the creation table, the bindings. A DataError
    // (alias, file, a missing table) is passed on with nothing left created.
    void start();
    // Shows the main window, runs the event loop and ends the program; returns the exit code.
    int run();
    // The end: the program-wide values cleared, everything destroyed in reverse order, a copy
    // of the database left in its backup folder.
    void finish();

    Database &database() { return *db_; }
    QStringList creationOrder() const; // names of what exists, in the order of creation

private:
    template <class T, class... Args> T *create(T *&ref, const char *name, Args &&...args);
    void destroyAll();

    struct Entry {
        QString name;
        QObject *object;
        std::function<void()> forget; // clears the program-wide reference
    };
    std::unique_ptr<DatabaseLock> lock_; // this copy's claim on the file, outlives the connection
    std::unique_ptr<Database> db_;
    std::vector<Entry> entries_;
};

// The program's fonts: Arial (Liberation Sans) 9 pt throughout, as compact as the forms were drawn.
void applyProgramLook();

// The program's body: start-up, its failure box and exit code, the event loop, the end.
int runProgram();

} // namespace varnok
