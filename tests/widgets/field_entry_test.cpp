// Typing into a string field's width: a character outside the basic plane counts as one
// character and is never cut in half.
#include "DataControls.h"
#include "Field.h"
#include "FieldInput.h"
#include "Table.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::TempDatabase;

namespace {

// Key presses of whole characters, as an input method sends them: a pair is one key's text.
void typeCharacters(QWidget *w, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with nothing after it is sent alone, so mid() never reaches past the
        // end.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(w, &release);
        // With the loop's own ++i this steps over the second half of a pair, which would otherwise
        // be typed again.
        i += n - 1;
    }
}

const QString box = QStringLiteral("📦"); // one character, two UTF-16 units
// Leaves exactly one free position in a field 20 wide.
const QString nineteen = QString(19, QChar(u'Ж'));

// Works on a bare line edit with a hand-made field definition, so only the input rules are tested,
// without a table or database.
TEST(FieldWidth, ACharacterOutsideTheBasicPlaneFitsInTheLastPosition)
{
    const FieldDef name{QStringLiteral("NAME_SKALD"), FieldType::String, 20, {}, {}, false, true};
    struct Case {
        const char *what;
        QString typed;
        QString kept;
    };
    // Nineteen letters and the box are 20 characters but 21 UTF-16 units, so a limit counted in
    // units would refuse or split the box. In the last case 20 boxes, 40 units, are kept and the
    // 21st is dropped.
    for (const Case &c : {Case{"in the last position", nineteen + box, nineteen + box},
                          Case{"then one more", nineteen + box + QStringLiteral("Ы"), nineteen + box},
                          Case{"past the width", nineteen + QStringLiteral("Я") + box, nineteen + QStringLiteral("Я")},
                          Case{"twenty of them", QString(box).repeated(21), QString(box).repeated(20)}}) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        fieldinput::prepare(&edit, name);
        typeCharacters(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.kept);
    }
}

// Follows the same text through the data-aware edit into the column, where a split pair would show
// as a changed value or length.
TEST(FieldWidth, TheEditStoresTheCharacterWhole)
{
    TempDatabase t;
    // The edit needs a current record to write to; the null name means typing starts from an empty
    // field.
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES (NULL)"));
    Table sklad(*t.db, QStringLiteral("SkladTable"), QStringLiteral("SKLAD.db"));
    DataSource src(QStringLiteral("SkladSource"), &sklad);
    sklad.open();
    QWidget window;
    auto *edit = new DBEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    edit->setDataSource(&src);
    edit->setDataField(QStringLiteral("NAME_SKALD"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus is only given in an active window, so the test waits before setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    typeCharacters(edit, nineteen + box);
    EXPECT_EQ(edit->text(), nineteen + box);
    // The order matters: commit() hands the typed text to the field, then post() stores the row
    // that the query below reads.
    ASSERT_TRUE(edit->commit());
    sklad.post();
    auto st = t.db->prepare(QStringLiteral("SELECT NAME_SKALD, length(NAME_SKALD) FROM SKLAD"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toString(), nineteen + box);
    // SQL length() counts characters, so the box adds one: 19 + 1 = 20, not the 21 units of the
    // QString.
    EXPECT_EQ(st.int64(1), 20);
}

} // namespace
