/*
 * Writes a small trading firm's demonstration books through a DemoWriter, nearly all of them for
 * early 2003. The tables at the top refer to each other by position, and writeSample turns those
 * positions into the ids that the writer returns. Parents therefore go in before whatever needs
 * their ids: warehouses, groups, goods, then suppliers and clients, and after them receipts and
 * sales with their lines. Cash days and money entries follow, with their own literal amounts, and
 * the last step ticks rows so that reports have a selection to start from.
 */
#include "DemoData.h"
#include "DemoWriter.h"

namespace varnok::cli {

namespace {

// One product of the catalogue. Its position in sampleGoods is its identity throughout this code,
// while the database id is known only once writeSample has stored it.
struct SampleGood {
    int group; // index into the groups below
    const char *name, *code, *unit;
    // prih is below rash in every row, so the sales can show a profit. Both are handed over with
    // the product; receipt and sale lines pass quantities but no price of their own.
    double prih, rash;
    const char *comment;
    // Empty text means none. It must not be null, because writeSample reads the first character to
    // decide, and a row that leaves this field out would get a null pointer.
    const char *declaration; // customs declaration of imported goods
};

// Append new products at the end. Receipts, sales, opening quantities, the final marks, countryOf
// and the VAT rule all use bare positions, so a row inserted in the middle silently shifts them.
// Positions run 0-5 for household goods, 6-13 for food, 14-19 for stationery, 20-24 for building
// materials and 25-29 for electrical goods.
const SampleGood sampleGoods[] = {
    {0, "Порошок стиральный «Лотос», 450 г", "БХ-0101", "шт", 18.40, 23.50, "", ""},
    {0, "Мыло хозяйственное 72%", "БХ-0102", "шт", 4.20, 5.60, "Коробка по 48 шт.", ""},
    {0, "Средство для мытья посуды «Капля», 0,5 л", "БХ-0103", "шт", 12.75, 16.90, "", ""},
    {0, "Чистящий порошок «Пемолюкс», 480 г", "БХ-0104", "шт", 9.30, 12.40, "", ""},
    {0, "Отбеливатель «Белизна», 1 л", "БХ-0105", "шт", 7.80, 10.50, "Хранить отдельно от продуктов", ""},
    {0, "Шампунь «Чистая линия», 250 мл", "БХ-0106", "шт", 21.60, 28.00, "", ""},
    {1, "Сахар-песок", "ПП-0201", "кг", 14.20, 17.80, "Мешки по 50 кг, отпуск на развес", ""},
    {1, "Мука пшеничная высшего сорта", "ПП-0202", "кг", 8.90, 11.30, "", ""},
    {1, "Рис круглозёрный", "ПП-0203", "кг", 16.50, 21.00, "", "10216100/140103/0000417"},
    {1, "Крупа гречневая ядрица", "ПП-0204", "кг", 12.10, 15.60, "", ""},
    {1, "Масло подсолнечное рафинированное, 1 л", "ПП-0205", "бут", 24.30, 31.50, "", ""},
    {1, "Чай чёрный байховый, 100 г", "ПП-0206", "пачка", 15.00, 19.90, "", "10130030/090103/0001562"},
    {1, "Кофе растворимый, 100 г", "ПП-0207", "банка", 62.40, 79.00, "Сублимированный", "10130030/220103/0002048"},
    {1, "Макароны «Рожки», 400 г", "ПП-0208", "пачка", 7.45, 9.90, "", ""},
    {2, "Бумага офисная А4, 500 листов", "КТ-0301", "пачка", 118.00, 145.50, "Плотность 80 г/м²", "10216120/300103/0000951"},
    {2, "Ручка шариковая синяя", "КТ-0302", "шт", 2.10, 3.50, "", ""},
    {2, "Карандаш чернографитный ТМ", "КТ-0303", "шт", 1.30, 2.20, "", ""},
    {2, "Тетрадь общая, 48 листов", "КТ-0304", "шт", 5.60, 7.90, "", ""},
    {2, "Папка-скоросшиватель картонная", "КТ-0305", "шт", 3.40, 4.95, "", ""},
    {2, "Клей ПВА, 85 г", "КТ-0306", "шт", 6.70, 9.20, "", ""},
    {3, "Цемент М400, мешок 50 кг", "СМ-0401", "мешок", 96.00, 118.00, "Отгрузка со склада самовывозом", ""},
    {3, "Гвозди строительные 100 мм", "СМ-0402", "кг", 22.50, 29.75, "", ""},
    {3, "Краска масляная белая, 2,5 кг", "СМ-0403", "банка", 64.80, 82.30, "", ""},
    {3, "Обои бумажные, рулон 10 м", "СМ-0404", "рулон", 38.20, 49.00, "", ""},
    {3, "Шурупы по дереву 4×40, 100 шт", "СМ-0405", "упак", 18.60, 24.10, "", "10009100/050203/0000376"},
    {4, "Лампа накаливания 60 Вт", "ЭТ-0501", "шт", 4.90, 6.80, "", "10113080/170103/0000822"},
    {4, "Удлинитель на 3 гнезда, 5 м", "ЭТ-0502", "шт", 71.00, 92.40, "", "10113080/170103/0000823"},
    {4, "Выключатель одноклавишный", "ЭТ-0503", "шт", 13.20, 17.60, "", ""},
    {4, "Провод ПВС 2×0,75", "ЭТ-0504", "м", 5.10, 7.05, "Бухты по 100 м", ""},
    {4, "Батарейка АА пальчиковая", "ЭТ-0505", "шт", 5.80, 8.50, "", "10130030/040203/0002311"},
};

// One row of a receipt or of a sale; both kinds of document share it, and the document's own
// struct gives the direction.
struct Line {
    int good; // index into sampleGoods
    // Fractional because some goods go by weight: 120.5 kg of rice arrive and 12.5 kg are sold on
    // invoice 103.
    double quantity;
};

// An incoming delivery. The supplier is a position in the suppliers array of writeSample, and the
// year is left out because writeSample puts 2003 into each date.
struct SampleReceipt {
    int supplier;
    int month, day;
    // Kept as text, since most of these numbers carry letters, such as ТД-112. Money entries
    // further down quote some of them in their descriptions.
    const char *waybill;
    std::vector<Line> lines;
};

// An outgoing delivery. The client is a position in the clients array of writeSample, and that
// position also decides whether sales tax is charged.
struct SampleSale {
    int client;
    int month, day;
    const char *number; // invoice, waybill and order share it
    std::vector<Line> lines;
};

// Imported goods carry a country; the rest are domestic.
QString countryOf(int good)
{
    // These positions are exactly the rows of sampleGoods that have a customs declaration: 8, 11,
    // 12, 14, 24, 25, 26 and 29. Keep the two in step, or an imported product would be sold as
    // domestic, or a domestic one would carry a declaration.
    switch (good) {
    case 8: return QStringLiteral("Вьетнам");
    case 11: return QStringLiteral("Индия");
    case 12: return QStringLiteral("Бразилия");
    case 14: return QStringLiteral("Финляндия");
    case 24: case 25: case 26: case 29: return QStringLiteral("Китай");
    // Takes any other number as well, so a position outside the table is not noticed here.
    default: return QStringLiteral("Россия");
    }
}

} // namespace

// Steps are ordered by the ids they need, so moving one up may leave it without its parent. Apart
// from the one sale dated by the current year, the content is fixed, which keeps the reports over
// 2003 comparable from run to run.
void writeSample(DemoWriter &w)
{
    const qint64 main = w.warehouse(QStringLiteral("Основной склад"));
    const qint64 second = w.warehouse(QStringLiteral("Склад на Заводской"));
    // Indexed by SampleGood::group, so the order here must match the numbers in the table. The
    // group also settles the warehouse: products of groups 0-2 belong to the main one, those of 3
    // and 4 to the second.
    const qint64 groups[] = {
        w.group(QStringLiteral("Бытовая химия"), main),
        w.group(QStringLiteral("Продукты питания"), main),
        w.group(QStringLiteral("Канцелярские товары"), main),
        w.group(QStringLiteral("Стройматериалы"), second),
        w.group(QStringLiteral("Электротовары"), second),
    };
    // Ids in the order of sampleGoods, so that goods[i] is the stored id of row i. Every later
    // step relies on this to get from a position to a product.
    std::vector<qint64> goods;
    for (const auto &g : sampleGoods) {
        const qint64 id = w.good(groups[g.group], QString::fromUtf8(g.name), QString::fromUtf8(g.code),
                                 QString::fromUtf8(g.unit), g.prih, g.rash, QString::fromUtf8(g.comment));
        // Tests for a non-empty string. The declaration is a separate record that needs the
        // product's id, so it can only follow w.good.
        if (*g.declaration)
            w.declaration(id, QString::fromUtf8(g.declaration));
        goods.push_back(id);
    }

    // Indexed by SampleReceipt::supplier. The values are positional, so an unknown one in the
    // middle needs an empty {} to hold its place, as the missing fax of the last supplier shows.
    // The final two are blank here; the client rows put a person and an authorising document
    // there.
    const qint64 suppliers[] = {
        w.supplier({QStringLiteral("ООО «Торговый дом „Волга“»"), QStringLiteral("603000, г. Нижний Новгород, ул. Рождественская, д. 24"),
                    QStringLiteral("(8312) 33-41-07"), QStringLiteral("(8312) 33-41-08"),
                    QStringLiteral("р/с 40702810142050101234 в Волго-Вятском банке Сбербанка России, к/с 30101810900000000603"),
                    QStringLiteral("042202603"), QStringLiteral("5260011234"), QStringLiteral("23415678"), QStringLiteral("71100"), {}, {}}),
        w.supplier({QStringLiteral("ЗАО «Химпром-Сбыт»"), QStringLiteral("400005, г. Волгоград, пр. Ленина, д. 56, оф. 12"),
                    QStringLiteral("(8442) 24-15-90"), QStringLiteral("(8442) 24-15-91"),
                    QStringLiteral("р/с 40702810600000004567 в ОАО «Волгопромбанк», к/с 30101810100000000757"),
                    QStringLiteral("041806757"), QStringLiteral("3444056789"), QStringLiteral("45123987"), QStringLiteral("71100"), {}, {}}),
        w.supplier({QStringLiteral("ООО «Канцлер»"), QStringLiteral("125040, г. Москва, ул. Правды, д. 8, стр. 3"),
                    QStringLiteral("(095) 257-43-12"), QStringLiteral("(095) 257-43-13"),
                    QStringLiteral("р/с 40702810300020001122 в АКБ «Московский кредит», к/с 30101810400000000555"),
                    QStringLiteral("044525555"), QStringLiteral("7714012233"), QStringLiteral("17654321"), QStringLiteral("71100"), {}, {}}),
        w.supplier({QStringLiteral("ПБОЮЛ Сидоренко В. П."), QStringLiteral("170001, г. Тверь, ул. Вокзальная, д. 3"),
                    QStringLiteral("(0822) 42-18-66"), {},
                    QStringLiteral("р/с 40802810163020000345 в Тверском ОСБ № 8607, к/с 30101810700000000679"),
                    QStringLiteral("042809679"), QStringLiteral("690100456712"), {}, {}, {}, {}}),
    };
    // Indexed by SampleSale::client. Positions 2 and 4, the entrepreneur and the shop, are the
    // ones charged sales tax below, so reordering these rows would move the tax to other buyers.
    const qint64 clients[] = {
        w.client({QStringLiteral("ООО «Вега»"), QStringLiteral("170100, г. Тверь, ул. Советская, д. 12"),
                  QStringLiteral("(0822) 34-56-78"), QStringLiteral("(0822) 34-56-79"),
                  QStringLiteral("р/с 40702810500000001234 в ОАО «Тверьуниверсалбанк», к/с 30101810200000000789"),
                  QStringLiteral("042809789"), QStringLiteral("6901012345"), QStringLiteral("12345678"), QStringLiteral("71100"),
                  QStringLiteral("Петров Иван Сергеевич"), QStringLiteral("Доверенность № 15 от 10.01.03")}),
        w.client({QStringLiteral("Муниципальное учреждение «Городская больница № 2»"), QStringLiteral("170023, г. Тверь, Петербургское ш., д. 105"),
                  QStringLiteral("(0822) 55-12-40"), {},
                  QStringLiteral("р/с 40603810000000000087 в ГРКЦ ГУ Банка России по Тверской обл."),
                  QStringLiteral("042809001"), QStringLiteral("6903004411"), QStringLiteral("01927711"), QStringLiteral("91511"),
                  QStringLiteral("Кузнецова Ольга Викторовна"), QStringLiteral("Доверенность № 4 от 03.02.03")}),
        w.client({QStringLiteral("ИП Морозов Алексей Николаевич"), QStringLiteral("171506, Тверская обл., г. Кимры, ул. Володарского, д. 41"),
                  QStringLiteral("(08236) 3-27-19"), {},
                  QStringLiteral("р/с 40802810863100000219 в Кимрском ОСБ № 2624"),
                  QStringLiteral("042809679"), QStringLiteral("691000987654"), {}, {},
                  QStringLiteral("Морозов А. Н."), QStringLiteral("Паспорт 28 01 345678")}),
        w.client({QStringLiteral("ОАО «Тверской вагоностроительный завод»"), QStringLiteral("170003, г. Тверь, Петербургское ш., д. 45-б"),
                  QStringLiteral("(0822) 55-81-00"), QStringLiteral("(0822) 55-80-99"),
                  QStringLiteral("р/с 40702810263000100456 в Тверском ОСБ № 8607, к/с 30101810700000000679"),
                  QStringLiteral("042809679"), QStringLiteral("6902000123"), QStringLiteral("00210112"), QStringLiteral("14433"),
                  QStringLiteral("Смирнов Павел Андреевич"), QStringLiteral("Доверенность № 211 от 20.02.03")}),
        w.client({QStringLiteral("ООО «Магазин „Хозяюшка“»"), QStringLiteral("170008, г. Тверь, ул. Склизкова, д. 90"),
                  QStringLiteral("(0822) 48-33-21"), {},
                  QStringLiteral("р/с 40702810400000002345 в ОАО «Тверьуниверсалбанк», к/с 30101810200000000789"),
                  QStringLiteral("042809789"), QStringLiteral("6950003344"), QStringLiteral("54321876"), QStringLiteral("71100"),
                  QStringLiteral("Алексеева Н. И."), QStringLiteral("Доверенность № 7 от 14.03.03")}),
    };
    w.firm({QStringLiteral("ООО «Варнок-Трейд»"), QStringLiteral("170100, г. Тверь, ул. Новоторжская, д. 6"),
            QStringLiteral("34-12-05"), QStringLiteral("34-12-06"),
            QStringLiteral("р/с 40702810000000005678 в ОАО «Тверьуниверсалбанк», к/с 30101810200000000789"),
            QStringLiteral("042809789"), QStringLiteral("6901054321"), QStringLiteral("48765123"), QStringLiteral("71100"),
            QStringLiteral("Соколов Андрей Викторович"), QStringLiteral("Белова Татьяна Петровна"), true});
    // The firm is named by the same text as in the call above rather than by an id, so the two
    // spellings have to be changed together.
    w.firmDetails(QStringLiteral("ООО «Варнок-Трейд»"), QStringLiteral("695001001"), QStringLiteral("Генеральный директор"), QStringLiteral("22"));
    w.firm({QStringLiteral("ИП Соколов Андрей Викторович"), QStringLiteral("170100, г. Тверь, ул. Новоторжская, д. 6"),
            QStringLiteral("34-12-05"), {},
            QStringLiteral("р/с 40802810563020001122 в Тверском ОСБ № 8607, к/с 30101810700000000679"),
            QStringLiteral("042809679"), QStringLiteral("690100112233"), {}, {},
            QStringLiteral("Соколов А. В."), QStringLiteral("Соколов А. В."), false});

    // What a few products held when the books were started.
    for (const auto &[good, quantity] : {std::pair{1, 36}, std::pair{15, 150}, std::pair{20, 12}, std::pair{28, 40}})
        w.opening(goods[size_t(good)], quantity);

    // Every product comes in before it is sold, so what is on hand never goes below zero.
    const std::vector<SampleReceipt> receipts = {
        {1, 1, 9, "ХС-0017", {{0, 120}, {1, 240}, {2, 60}, {3, 80}, {4, 100}, {5, 36}}},
        {0, 1, 14, "ТД-112", {{6, 250}, {7, 300}, {8, 120.5}, {9, 150}, {10, 96}, {13, 200}}},
        {3, 1, 16, "15", {{11, 80}, {12, 40}, {9, 50.5}}},
        {2, 1, 21, "К-0344", {{14, 60}, {15, 500}, {16, 400}, {17, 300}, {18, 150}, {19, 70}}},
        {3, 1, 28, "21", {{20, 40}, {21, 75.5}, {22, 30}, {23, 120}, {24, 90}}},
        {0, 2, 4, "ТД-140", {{25, 300}, {26, 25}, {27, 60}, {28, 500}, {29, 400}, {6, 100}}},
    };
    // The header comes first because its id ties the lines to it. Together with the opening
    // quantities these receipts must cover the sales: soap, position 1, starts with 36, receives
    // 240 and sells 48 + 96 + 6, which leaves 126.
    for (const auto &r : receipts) {
        const qint64 doc = w.receipt(QDate(2003, r.month, r.day), QString::fromUtf8(r.waybill), suppliers[r.supplier]);
        for (const auto &l : r.lines)
            w.receiptLine(doc, goods[size_t(l.good)], l.quantity);
    }

    // Food at 10 % VAT, the rest at 20 %; the 5 % sales tax is charged
    // on retail sales to the private entrepreneur and the shop only.
    auto ndsOf = [](int good) { return good >= 6 && good <= 13 ? 10.0 : 20.0; };
    // In date order, each sale later than the receipts it draws on. Lamps, position 25, arrive on
    // 4 February and are first sold on 3 March; a new line should be checked against both dates
    // and quantities.
    const std::vector<SampleSale> sales = {
        {0, 2, 3, "101", {{0, 24}, {1, 48}, {2, 12}, {6, 50}}},
        {1, 2, 5, "102", {{4, 30}, {3, 20}, {14, 5}, {15, 100}}},
        {2, 2, 10, "103", {{8, 12.5}, {9, 20.5}, {11, 10}, {12, 6}, {13, 40}}},
        {3, 2, 12, "104", {{20, 10}, {21, 25.5}, {22, 8}, {28, 150}}},
        {4, 2, 18, "105", {{0, 36}, {5, 12}, {6, 75}, {7, 60}, {10, 24}, {13, 30}}},
        {0, 2, 25, "106", {{16, 120}, {17, 60}, {18, 40}, {19, 12}}},
        {3, 3, 3, "107", {{25, 100}, {26, 5}, {27, 20}, {29, 80}, {23, 30}}},
        {4, 3, 11, "108", {{1, 96}, {2, 18}, {12, 4}, {24, 10}, {11, 15}}},
    };
    for (const auto &s : sales) {
        const QString n = QString::fromUtf8(s.number);
        // The one number is passed three times, for the invoice, the waybill and the order.
        const qint64 doc = w.sale(QDate(2003, s.month, s.day), n, n, n, clients[s.client]);
        // A client without the tax gets an explicit 0, unlike the present-year sale below, which
        // passes an empty QVariant for no value at all.
        const double nalog = s.client == 2 || s.client == 4 ? 5.0 : 0.0;
        for (const auto &l : s.lines)
            w.saleLine(doc, goods[size_t(l.good)], l.quantity, ndsOf(l.good), nalog, countryOf(l.good));
    }

    // One document of the present year at today's rate and without the sales tax, so that the
    // УПД of today can be seen at once.
    {
        // 1 January of the running year is never in the future, whenever the data is written. The
        // quantities come out of what 2003 left: of 120 packs of washing powder 60 were sold, and
        // 12 more go here.
        const qint64 doc = w.sale(QDate(QDate::currentDate().year(), 1, 1), QStringLiteral("1"), QStringLiteral("1"),
                                  QStringLiteral("1"), clients[0]);
        // The quantities need their decimal point: the list compiles only if all pairs have one
        // type, and a plain 12 would make a pair of two ints. None of these four products is
        // imported, so countryOf gives its default for each.
        for (const auto &[good, quantity] : {std::pair{0, 12.0}, std::pair{1, 6.0}, std::pair{4, 3.0}, std::pair{15, 20.0}})
            w.saleLine(doc, goods[size_t(good)], quantity, 22.0, QVariant(), countryOf(good));
    }

    // The first list is money received, the second money paid out. Payments that quote an invoice
    // fall on the day of that sale, here 3 February for invoice 101, but the sums are literals and
    // are not worked out from its lines, so changing a sale does not change them.
    w.cashDay(QDate(2003, 2, 3), {{QStringLiteral("ООО «Вега»"), QStringLiteral("Оплата по счёту № 101"), 2180.40},
                                 {QStringLiteral("Белова Т. П."), QStringLiteral("Возврат подотчётной суммы"), 150.00}},
              {{QStringLiteral("Соколов А. В."), QStringLiteral("На хозяйственные нужды"), 500.00}});
    w.cashDay(QDate(2003, 2, 10), {{QStringLiteral("ИП Морозов А. Н."), QStringLiteral("Оплата по счёту № 103"), 1347.65}},
              {{QStringLiteral("Иванов С. Д."), QStringLiteral("Командировочные расходы"), 1200.00},
               {QStringLiteral("Почта России"), QStringLiteral("Почтовые расходы"), 86.50}});
    // An empty list stands for a day without payments out; 28 February below is the opposite case,
    // with nothing received.
    w.cashDay(QDate(2003, 2, 18), {{QStringLiteral("ООО «Магазин „Хозяюшка“»"), QStringLiteral("Оплата по счёту № 105"), 4120.00},
                                  {QStringLiteral("Розничный покупатель"), QStringLiteral("Продажа за наличный расчёт"), 315.50}},
              {});
    w.cashDay(QDate(2003, 2, 28), {},
              {{QStringLiteral("Белова Т. П."), QStringLiteral("Заработная плата за февраль"), 3600.00},
               {QStringLiteral("ОСБ № 8607"), QStringLiteral("Сдача выручки в банк"), 1500.00}});
    w.cashDay(QDate(2003, 3, 11), {{QStringLiteral("ООО «Магазин „Хозяюшка“»"), QStringLiteral("Оплата по счёту № 108"), 1995.75}},
              {{QStringLiteral("Соколов А. В."), QStringLiteral("Канцелярские принадлежности"), 240.10}});

    // These entries are booked by warehouse, and those that quote a document use the warehouse its
    // goods belong to: invoice 101 and waybill ТД-112 the main one, invoice 104 and waybill 21 the
    // second. The documents are mentioned in the text only; no id links them.
    w.moneyIn(main, QDate(2003, 2, 4), 15600.00, 500.00, 31.82, QStringLiteral("Оплата за товар"), QStringLiteral("ООО «Вега», счёт № 101"));
    w.moneyIn(main, QDate(2003, 2, 19), 8200.50, 0, 31.80, QStringLiteral("Оплата за товар"), QStringLiteral("Магазин «Хозяюшка»"));
    w.moneyOut(main, QDate(2003, 2, 7), 12000.00, 380.00, 31.79, QStringLiteral("Расчёт с поставщиком"), QStringLiteral("ТД «Волга», накладная ТД-112"));
    w.moneyOut(main, QDate(2003, 2, 20), 950.00, 0, 31.80, QStringLiteral("Аренда склада"), QStringLiteral("За февраль"));
    w.moneyIn(second, QDate(2003, 2, 13), 6400.00, 200.00, 31.81, QStringLiteral("Оплата за товар"), QStringLiteral("Вагоностроительный завод, счёт № 104"));
    w.moneyOut(second, QDate(2003, 2, 5), 4850.00, 150.00, 31.83, QStringLiteral("Расчёт с поставщиком"), QStringLiteral("Сидоренко В. П., накладная 21"));
    w.moneyOut(second, QDate(2003, 3, 4), 720.30, 0, 31.62, QStringLiteral("Транспортные услуги"), QStringLiteral("Доставка цемента"));

    // A few of everything ticked, so that the reports show something before the user ticks
    // his own: goods of both warehouses moved in February, three clients, two suppliers.
    std::vector<qint64> marked;
    // Positions 0-8 here lie in the main warehouse, 20, 25 and 28 in the second. Position 25 has
    // no sale in February but was received on the 4th, so it still counts as moved in that month.
    for (int g : {0, 1, 2, 3, 6, 8, 20, 25, 28})
        marked.push_back(goods[size_t(g)]);
    // Table, key and mark column are the same as in the report command's own mark tables, and the
    // mark column differs: SELECT for goods and warehouses, SEL for clients and suppliers. That
    // command prints nothing when a table its report selects by has no mark, so all four get some.
    w.mark("TOVAR", "ID_TOVAR", "SELECT", marked);
    // Each of these three bought ticked goods in February: client 0 on invoice 101, client 2 on
    // 103 and client 3 on 104.
    w.mark("CLIENT", "ID_CLIENT", "SEL", {clients[0], clients[2], clients[3]});
    // Supplier 0 delivered ticked goods on 4 February, positions 6, 25 and 28; supplier 1
    // delivered only in January, so a report on February alone has nothing from it.
    w.mark("POSTAVS", "ID_POSTAVSHIK", "SEL", {suppliers[0], suppliers[1]});
    w.mark("SKLAD", "ID_SKLAD", "SELECT", {main, second});
}

} // namespace varnok::cli
