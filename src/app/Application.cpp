#include "Keyboard.h"
#include "Roles.h"
#include "Application.h"
#include "AboutForm.h"
#include "Dat_mod1.h"
#include "DatabaseBackup.h"
#include "ErrorBox.h"
#include "FirstStart.h"
#include "FormClasses.h"
#include "Forms.h"
#include "Graf_mod.h"
#include "MainForm.h"
#include "Picture.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "Schema.h"
#include "StartForm.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QScreen>

#if __has_include("DocumentRules.h")
#include "DocumentRules.h"
#define VARNOK_DOCUMENT_RULES 1
#endif
#if __has_include("StockLedger.h")
#include "StockLedger.h"
#define VARNOK_STOCK_RULES 1
#endif
#if __has_include("CashRules.h")
#include "CashRules.h"
#define VARNOK_CASH_RULES 1
#endif

namespace varnok {

Application::Application() : db_(std::make_unique<Database>()) {}

Application::~Application() { destroyAll(); }

// The entry keeps a reference to the pointer, not a copy, so ref has to outlive the entry. If the
// constructor throws, neither the pointer nor the list has changed.
template <class T, class... Args> T *Application::create(T *&ref, const char *name, Args &&...args)
{
    T *obj = new T(std::forward<Args>(args)...);
    QObject *o = obj;
    o->setObjectName(QString::fromLatin1(name));
    ref = obj;
    entries_.push_back({o->objectName(), o, [&ref] { ref = nullptr; }});
    return obj;
}

namespace {

// A server that does not answer: the message says where the program looked and what to check.
void openDatabase(Database &db)
{
    try {
        db.open();
    } catch (const DataError &e) {
        if (!Database::isServerAlias(Database::alias()))
            throw;
        throw DataError(e.message() + QStringLiteral("\n\nПроверьте, что сервер базы данных запущен и доступен с этого "
                                                     "компьютера, и строку подключения в переменной окружения %1: %2")
                                          .arg(QLatin1String(Database::aliasName),
                                               Database::withoutPassword(Database::alias())),
                        e.kind(), e.detail());
    }
}

// Qt's own words in Russian (Cancel, Yes, the file dialogs' buttons) for every box, once, unless
// the program's start has put them in place already.
void loadQtTranslation()
{
    static QTranslator *qt = nullptr;
    if (qt || QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel"))
        return;
    qt = new QTranslator(qApp);
    if (qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace

void Application::start()
{
    QApplication::setWindowIcon(varnokIcon()); // every window of the program carries it
    loadQtTranslation();
    keyboard::installEverywhere(qApp);
    showBusyWhileWaitingForLocks();
    auto splash = std::make_unique<TStartForm>();
    splash->showPainted();
    try {
        // Windows that allow it build their controls when first shown (see buildWhenShown).
        const DeferredBuilding lazily;
        create(MainForm, "MainForm");
        // The alias is resolved and the file opened when the first data module opens its tables.
        db_->setSchema(&schema());
        // A second copy on the same file would overwrite the first one's stock: claim it first.
        // A missing folder or file is left to open() to name.
        if (QFileInfo(Database::aliasFile()).isFile()) {
            lock_ = std::make_unique<DatabaseLock>(Database::aliasFile());
            backup::removeLeftovers(Database::aliasFile(), true); // of a backup or restore killed half way
        }
        openDatabase(*db_);
        create(DataModule2, "DataModule2", *db_);
#ifdef VARNOK_DOCUMENT_RULES
        installSalesRules(*DataModule2);
#endif
#ifdef VARNOK_STOCK_RULES
        installStockRules(*DataModule2);
#endif
        MainForm->bindDataModule2(*DataModule2);
        create(SelectTovar, "SelectTovar");
        create(ClientForm, "ClientForm");
        create(FirmaForm, "FirmaForm");
        create(SelectClient, "SelectClient");
        create(SelPrintForm, "SelPrintForm");
        create(CheckFaktForm, "CheckFaktForm");
        create(NakladForm, "NakladForm");
        create(OrderForm, "OrderForm");
        create(SumRep, "SumRep");
        create(DeclFrom, "DeclFrom");
        create(DataModule1, "DataModule1", *db_);
#ifdef VARNOK_DOCUMENT_RULES
        installReceiptRules(*DataModule1, *DataModule2);
#endif
        MainForm->bindDataModule1(*DataModule1);
        create(PostavSelectForm, "PostavSelectForm");
        create(DataModule3, "DataModule3", *db_);
#ifdef VARNOK_CASH_RULES
        installCashRules(*DataModule3);
#endif
        MainForm->bindDataModule3(*DataModule3);
        create(ZakPriceListForm, "ZakPriceListForm");
        create(ProdPriceListForm, "ProdPriceListForm");
        create(AllListForm, "AllListForm");
        create(PrihodKassaForm, "PrihodKassaForm");
        create(RashodKassaForm, "RashodKassaForm");
        create(KassaRepForm, "KassaRepForm");
        create(MoneyRepForm, "MoneyRepForm");
        create(FinSelForm, "FinSelForm");
        create(DataModule4, "DataModule4", *db_);
        create(ClientRepForm, "ClientRepForm");
        create(SelClientForm, "SelClientForm");
        create(DataClientRepForm, "DataClientRepForm");
        create(SelPostavForm, "SelPostavForm");
        create(PostavRepForm, "PostavRepForm");
        create(DataPostRepForm, "DataPostRepForm");
        create(TovPrihodForm, "TovPrihodForm");
        create(TovRashodForm, "TovRashodForm");
        create(ClientTovForm, "ClientTovForm");
        create(PostavshikTovForm, "PostavshikTovForm");
        create(TovarForm, "TovarForm");
        create(PostForm, "PostForm");
        create(KartRepForm, "KartRepForm");
        create(AboutForm, "AboutForm");
        MainForm->applyPrivileges(Privileges::of(*db_), *db_);
        // Windows created before the data modules they read finish their bindings now.
        for (const Entry &e : entries_)
            if (auto *late = dynamic_cast<LateBinding *>(e.object))
                late->completeBindings();
    } catch (...) {
        splash.reset();
        destroyAll();
        db_->close();
        lock_.reset();
        throw;
    }
    splash.reset();
}

int Application::run()
{
    auto *main = static_cast<QWidget *>(MainForm);
    // Centres on the free area of the screen: for 1920 x 1040 and a window of 800 x 600, (959,
    // 519) less (399, 299) gives (560, 220).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        main->move(screen->availableGeometry().center() - main->rect().center());
    main->show();
    const int rc = QApplication::exec();
    finish();
    return rc;
}

void Application::finish()
{
    GoodsPickerMode.clear();
    ReportKind.clear();
    destroyAll();
    // Every normal exit leaves a copy of the books in the backup folder.
    if (db_->isOpen()) {
        // A failed copy is shown but does not stop the exit: the database is still closed and the
        // lock released.
        try {
            backup::makeExitCopy(*db_);
        } catch (const DataError &e) {
            showDataError(e);
        }
    }
    db_->close();
    lock_.reset();
}

void Application::destroyAll()
{
    // A row still in edit or insert is not posted: its dataset simply goes with its module.
    while (!entries_.empty()) {
        // Taken off the list before the delete, so a destructor that gets back here cannot meet
        // the same object twice. The pointer is cleared only after the delete.
        Entry e = std::move(entries_.back());
        entries_.pop_back();
        delete e.object;
        e.forget();
    }
}

QStringList Application::creationOrder() const
{
    QStringList names;
    for (const Entry &e : entries_)
        names << e.name;
    return names;
}

namespace {

// The style's icon for a toolbar's or menu bar's overflow button, read only when that button is
// first drawn: reading it at the menu bar's creation loads every image format plugin, a good part
// of the start before the first paint, for a button that is hidden while the menu fits.
class OverflowIconEngine : public QIconEngine {
public:
    OverflowIconEngine(QStyle *style, QStyle::StandardPixmap which) : style_(style), which_(which) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("OverflowIconEngine"); }
    QIconEngine *clone() const override { return new OverflowIconEngine(*this); }

private:
    QIcon &icon()
    {
        if (!read_) {
            read_ = true;
            if (style_)
                icon_ = style_->standardIcon(which_);
        }
        return icon_;
    }
    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool read_ = false;
};

// The platform's own style with the overflow buttons' icons read when first needed.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new OverflowIconEngine(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

void applyProgramLook()
{
    if (!dynamic_cast<ProgramStyle *>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle);
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9));
}

int runProgram()
{
    if (!prepareDatabase())
        return 1;
    Application app;
    try {
        app.start();
    } catch (const DataError &e) {
        showDataError(e);
        return 1;
    }
    return app.run();
}

} // namespace varnok
