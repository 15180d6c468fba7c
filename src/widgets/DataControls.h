#pragma once
#include "DataSource.h"
#include "Dataset.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace varnok {

// The binding of one control to one field of a data source's current row.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject *parent = nullptr);
    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return src_; }
    void setFieldName(const QString &name);
    QString fieldName() const { return name_; }

    Dataset *dataset() const;
    Field *field() const;     // null while unbound, closed or unknown
    bool canModify() const;   // a table field that is not an autoincrement key
    bool startEdit();         // puts the row into edit; false when that failed
    // Writes typed text into the field, in edit first; false when refused (the error is shown).
    bool write(const QString &text);

signals:
    void changed(); // the control should show the field anew

private:
    QPointer<DataSource> src_;
    QString name_;
};

// A data-aware line edit: the field's display format while not focused, its edit text
// (typed through the entry mask) while focused; the text goes into the field on Enter or on
// leaving the edit; Esc brings back the field's value.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataSource(DataSource *src) { link_->setDataSource(src); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    FieldLink *link() const { return link_; }
    bool commit(); // writes the typed text now; false when refused

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void refresh();
    FieldLink *link_;
};

// A data-aware memo for long text fields.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(DataSource *src) { link_->setDataSource(src); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    FieldLink *link() const { return link_; }
    bool commit();

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void refresh();
    FieldLink *link_;
    bool typed_ = false;
    bool refreshing_ = false;
};

// A data-aware check box: ticked when the field holds the checked value ("Y" unless told),
// and a click writes the checked or unchecked value ("N") into the field.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString &text = {}, QWidget *parent = nullptr);
    void setDataSource(DataSource *src) { link_->setDataSource(src); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    void setValueChecked(const QString &v) { checked_ = v; }
    void setValueUnchecked(const QString &v) { unchecked_ = v; }
    FieldLink *link() const { return link_; }

private:
    void refresh();
    void userClicked(bool on);
    FieldLink *link_;
    QString checked_ = QStringLiteral("Y");
    QString unchecked_ = QStringLiteral("N");
};

} // namespace varnok
