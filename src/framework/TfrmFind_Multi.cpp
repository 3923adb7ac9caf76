/*
 * Builds the multi-condition query dialog. Activating a field appends a condition row; the grid
 * shows each row with connector and operator combos, and one stacked editor under the grid edits
 * the current row's value. m_rows holds the state of each row and m_dates runs parallel to it with
 * the picked day of date rows; the grid is rebuilt from m_rows after every add or delete. The
 * expression line refers to rows by 1-based number and is rewritten by the append, remove and
 * set-connector helpers as rows change. m_loading is raised while code fills widgets, so their
 * change signals do not write back into m_rows. On OK, QueryCondition.multi checks the rows and
 * the expression, and its SQL becomes the dialog result.
 */
#include "TfrmFind_Multi.h"
#include "TfrmFind_Single.h"
#include "TfrmItemSel.h"
#include "TfrmQueryDialog.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vt {

namespace {

// Grid column indices; ColCount is the number of columns given to the table, and ColFormat is a
// hidden column holding each row's date format.
enum Column { ColNo, ColConnector, ColField, ColOperator, ColValue, ColFormat, ColCount };
// Page indices of m_editors; they must follow the order in which the constructor adds the pages.
enum Editor { EdText, EdBool, EdDate };

// There is no ItemIsEditable flag, so grid cells change only through the combos and the editor
// under the grid.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

TfrmFind_Multi::TfrmFind_Multi(const Database &db, const QueryDialogOptions &options, const QList<QueryField> &fields,
                               QWidget *parent)
    : QDialog(parent), m_db(db), m_options(options), m_fields(fields)
{
    setObjectName(QStringLiteral("frmFind_Multi"));
    setWindowTitle(QStringLiteral("多项查询"));

    // fields
    m_fieldList = new QListWidget(this);
    m_fieldList->setObjectName(QStringLiteral("FItem"));
    for (const QueryField &f : m_fields)
        m_fieldList->addItem(f.name);
    m_fieldList->setFixedWidth(150);
    connect(m_fieldList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { addField(item->text()); });
    auto *fieldBox = new QGroupBox(QStringLiteral("查询项目"), this);
    auto *fl = new QVBoxLayout(fieldBox);
    fl->addWidget(m_fieldList);

    // condition rows
    m_grid = new QTableWidget(0, ColCount, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("上下关系"), QStringLiteral("查询项目"),
                                       QStringLiteral("查询关系"), QStringLiteral("查询条件"), QStringLiteral("日期格式")});
    m_grid->setColumnHidden(ColFormat, true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setColumnWidth(ColNo, 40);
    m_grid->setColumnWidth(ColConnector, 80);
    m_grid->setColumnWidth(ColField, 100);
    m_grid->setColumnWidth(ColOperator, 88);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The filter lets the Delete key remove the current row (see eventFilter).
    m_grid->installEventFilter(this);
    // Only the new current row is used; every change of current row reloads the shared editor from
    // that row.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { showEditorFor(row); });

    // value editor of the current row
    m_editors = new QStackedWidget(this);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("edValue"));
    m_bool = new QComboBox(this);
    m_bool->setObjectName(QStringLiteral("cbValueBool"));
    m_bool->addItems({QStringLiteral("是"), QStringLiteral("否")});
    auto *datePage = new QWidget(this);
    m_date = new TOptionalDateEdit(datePage);
    m_date->setObjectName(QStringLiteral("dtValue"));
    m_format = new QToolButton(datePage);
    m_format->setObjectName(QStringLiteral("btnFormat"));
    m_format->setText(QStringLiteral("格式"));
    m_format->setPopupMode(QToolButton::InstantPopup);
    auto *formatMenu = new QMenu(m_format);
    // Each action captures its own format string, which setDateFormat applies to the current row.
    for (const DateFormatChoice &c : dateFormatChoices()) {
        QAction *a = formatMenu->addAction(c.caption);
        const QString fmt = c.format;
        connect(a, &QAction::triggered, this, [this, fmt] { setDateFormat(fmt); });
    }
    m_format->setMenu(formatMenu);
    auto *dl = new QHBoxLayout(datePage);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(m_date, 1);
    dl->addWidget(m_format);
    m_editors->addWidget(m_value);   // EdText
    m_editors->addWidget(m_bool);    // EdBool
    m_editors->addWidget(datePage);  // EdDate
    // Stays disabled until a row is current; showEditorFor enables it.
    m_editors->setEnabled(false);
    // All three editors report to editorChanged, which writes the showing page's value into the
    // current row.
    connect(m_value, &QLineEdit::textChanged, this, &TfrmFind_Multi::editorChanged);
    connect(m_bool, &QComboBox::currentIndexChanged, this, &TfrmFind_Multi::editorChanged);
    connect(m_date, &QDateEdit::dateChanged, this, &TfrmFind_Multi::editorChanged);

    m_pick = new QToolButton(this);
    m_pick->setObjectName(QStringLiteral("btnPick"));
    m_pick->setText(QStringLiteral("..."));
    m_pick->setEnabled(false);
    connect(m_pick, &QToolButton::clicked, this, &TfrmFind_Multi::pickValue);

    auto *del = new QPushButton(QStringLiteral("删除"), this);
    del->setObjectName(QStringLiteral("btnDelete"));
    connect(del, &QPushButton::clicked, this, [this] { deleteRow(m_grid->currentRow()); });

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(QStringLiteral("查询条件："), this));
    valueRow->addWidget(m_editors, 1);
    valueRow->addWidget(m_pick);
    valueRow->addWidget(del);

    // expression
    auto *exprButtons = new QHBoxLayout;
    // Connector buttons insert the connector with a space on each side; brackets go in bare.
    const struct { const char *name; QString text; QString insert; } parts[] = {
        {"btnOpen", QStringLiteral("("), QStringLiteral("(")},
        {"btnClose", QStringLiteral(")"), QStringLiteral(")")},
        {"btnAnd", connectors::And, QLatin1Char(' ') + connectors::And + QLatin1Char(' ')},
        {"btnOr", connectors::Or, QLatin1Char(' ') + connectors::Or + QLatin1Char(' ')},
    };
    for (const auto &p : parts) {
        auto *b = new QPushButton(p.text, this);
        b->setObjectName(QString::fromLatin1(p.name));
        // Not auto-default, so focusing one of these buttons does not make it the button that
        // Enter presses.
        b->setAutoDefault(false);
        const QString insert = p.insert;
        connect(b, &QPushButton::clicked, this, [this, insert] { insertIntoExpression(insert); });
        exprButtons->addWidget(b);
    }
    exprButtons->addStretch();
    m_expression = new QLineEdit(this);
    m_expression->setObjectName(QStringLiteral("edExpression"));
    auto *exprRow = new QHBoxLayout;
    exprRow->addWidget(new QLabel(QStringLiteral("＞＞表达式："), this));
    exprRow->addWidget(m_expression, 1);

    m_further = new QCheckBox(QStringLiteral("原基础上进一步过滤"), this);
    m_further->setObjectName(QStringLiteral("chkFurther"));
    m_further->setVisible(m_options.showFurtherFilter);
    auto *other = new TClickLabel(QStringLiteral(" 单项查询 "), this);
    other->setObjectName(QStringLiteral("lblSwitch"));
    // Ends exec() with kQueryDialogSwitch instead of accept or reject, leaving that result code to
    // the caller.
    connect(other, &TClickLabel::clicked, this, [this] { done(kQueryDialogSwitch); });

    auto *ok = new QPushButton(QStringLiteral("确定(&F)"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TfrmFind_Multi::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *right = new QVBoxLayout;
    right->addWidget(m_grid, 1);
    right->addLayout(valueRow);
    right->addLayout(exprButtons);
    right->addLayout(exprRow);
    auto *body = new QHBoxLayout;
    body->addWidget(fieldBox);
    body->addLayout(right, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_further);
    bottom->addSpacing(12);
    bottom->addWidget(other);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto *main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(bottom);
    resize(720, 420);
    ui::PrepareForm(this);
}

void TfrmFind_Multi::addField(const QString &field)
{
    // Linear search by name with no break, so the last field with a matching name wins; an unknown
    // name adds nothing.
    const QueryField *f = nullptr;
    for (const QueryField &q : m_fields) {
        if (q.name == field)
            f = &q;
    }
    if (!f)
        return;
    ConditionRow r;
    // The first row never has a connector; later rows default to And.
    r.connector = m_rows.isEmpty() ? QString() : connectors::And;
    r.field = f->name;
    r.kind = f->kind;
    r.op = QStringLiteral("=");
    // Boolean rows start at the first choice and date rows at today in kDefaultDateFormat, so a
    // new row already has a value.
    if (r.kind == kinds::Boolean)
        r.value = QStringLiteral("是");
    const QDate today = r.kind == kinds::Time ? QDate::currentDate() : QDate();
    if (today.isValid())
        r.value = today.toString(kDefaultDateFormat);
    m_rows << r;
    // m_dates stays index-aligned with m_rows; non-date rows store a null QDate.
    m_dates << today;
    // The new row's 1-based number is appended to the expression, e.g. a third row adds reference
    // 3, joined with And.
    m_expression->setText(appendRowReference(m_expression->text(), int(m_rows.size()), connectors::And));
    rebuildGrid();
    // Making the new row current fires currentCellChanged, which loads its editor; focus goes to
    // the text field only when that page is showing.
    m_grid->setCurrentCell(int(m_rows.size()) - 1, ColNo);
    if (m_editors->currentIndex() == EdText)
        m_value->setFocus();
}

void TfrmFind_Multi::deleteRow(int row)
{
    // Out-of-range rows are ignored, including -1 when no row is current.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    m_dates.removeAt(row);
    // If row 0 was removed, the row that moves to the top drops its connector, keeping the rule
    // that the first row has none.
    if (!m_rows.isEmpty())
        m_rows[0].connector.clear();
    // Row references in the expression are 1-based, hence row + 1.
    m_expression->setText(removeRowReference(m_expression->text(), row + 1));
    rebuildGrid();
    // Selection stays at the same index or moves to the new last row: deleting index 2 of 3 rows
    // selects index 1. With no rows left, the editor is disabled.
    if (!m_rows.isEmpty())
        m_grid->setCurrentCell(qMin(row, int(m_rows.size()) - 1), ColNo);
    else
        showEditorFor(-1);
}

bool TfrmFind_Multi::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the grid removes the current row and the event is consumed; other events go to the
    // base filter.
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteRow(m_grid->currentRow());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFind_Multi::rebuildGrid()
{
    // m_loading holds back the combo signals that fire while each combo is set up.
    m_loading = true;
    // Emptying the grid first drops all old items and cell widgets before the rows are recreated.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const ConditionRow &r = m_rows[i];
        m_grid->setItem(i, ColNo, readOnlyItem(QString::number(i + 1)));
        m_grid->setItem(i, ColField, readOnlyItem(r.field));
        m_grid->setItem(i, ColValue, readOnlyItem(r.value));
        m_grid->setItem(i, ColFormat, readOnlyItem(r.dateFormat));
        // Only rows after the first get a connector combo; row 0 gets an empty read-only cell.
        if (i > 0) {
            auto *conn = new QComboBox;
            conn->setObjectName(QStringLiteral("cbConnector%1").arg(i + 1));
            conn->addItems({connectors::And, connectors::Or});
            conn->setCurrentText(r.connector);
            // The lambda captures index i, and the bound check covers a row that no longer exists.
            // A change rewrites the connector both in the row and in the expression, at reference
            // i + 1.
            connect(conn, &QComboBox::currentTextChanged, this, [this, i](const QString &text) {
                if (m_loading || i >= m_rows.size())
                    return;
                m_rows[i].connector = text;
                m_expression->setText(setRowConnector(m_expression->text(), i + 1, text));
            });
            m_grid->setCellWidget(i, ColConnector, conn);
        } else {
            m_grid->setItem(i, ColConnector, readOnlyItem(QString()));
        }
        auto *op = new QComboBox;
        op->setObjectName(QStringLiteral("cbOperator%1").arg(i + 1));
        // The operator choices depend on the field kind.
        op->addItems(operatorsFor(r.kind));
        op->setCurrentText(r.op);
        // Operator changes go only into the row, because the expression holds no operators.
        connect(op, &QComboBox::currentTextChanged, this, [this, i](const QString &text) {
            if (!m_loading && i < m_rows.size())
                m_rows[i].op = text;
        });
        m_grid->setCellWidget(i, ColOperator, op);
    }
    m_loading = false;
}

void TfrmFind_Multi::showEditorFor(int row)
{
    const bool valid = row >= 0 && row < m_rows.size();
    m_editors->setEnabled(valid);
    // The short-circuit on valid keeps m_rows from being indexed with a bad row. The value picker
    // is offered only for Text and Number rows, whose page is the text field.
    m_pick->setEnabled(valid && (m_rows[row].kind == kinds::Text || m_rows[row].kind == kinds::Number));
    if (!valid)
        return;
    const ConditionRow &r = m_rows[row];
    // Filling the editor must not run editorChanged, which would write the value back into the
    // row.
    m_loading = true;
    if (r.kind == kinds::Boolean) {
        m_editors->setCurrentIndex(EdBool);
        // Any value other than "否" shows as the first choice.
        m_bool->setCurrentIndex(r.value == QStringLiteral("否") ? 1 : 0);
    } else if (r.kind == kinds::Time) {
        m_editors->setCurrentIndex(EdDate);
        m_date->setDisplayFormat(r.dateFormat);
        // The date comes from m_dates, not from the row's text value.
        m_date->setValue(m_dates[row]);
    } else {
        m_editors->setCurrentIndex(EdText);
        m_value->setText(r.value);
    }
    m_loading = false;
}

void TfrmFind_Multi::setRowValue(int row, const QString &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Keeps the row and its visible ColValue cell in step.
    m_rows[row].value = value;
    if (QTableWidgetItem *item = m_grid->item(row, ColValue))
        item->setText(value);
}

void TfrmFind_Multi::editorChanged()
{
    // Skipped while widgets are being filled by code.
    if (m_loading)
        return;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    switch (m_editors->currentIndex()) {
    case EdBool:
        setRowValue(row, m_bool->currentText());
        break;
    case EdDate: {
        const QDate d = m_date->value();
        // A cleared date stores a null QDate and an empty value; otherwise the value is the day
        // written in the row's own format.
        m_dates[row] = d;
        setRowValue(row, d.isValid() ? d.toString(m_rows[row].dateFormat) : QString());
        break;
    }
    default:
        setRowValue(row, m_value->text());
        break;
    }
}

void TfrmFind_Multi::setDateFormat(const QString &format)
{
    const int row = m_grid->currentRow();
    // Only a current date row takes a format.
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != kinds::Time)
        return;
    m_rows[row].dateFormat = format;
    if (QTableWidgetItem *item = m_grid->item(row, ColFormat))
        item->setText(format);
    // The display format is changed with m_loading raised; editorChanged then runs once, so the
    // stored value is rewritten in the new format for the same day.
    m_loading = true;
    m_date->setDisplayFormat(format);
    m_loading = false;
    editorChanged();
}

void TfrmFind_Multi::pickValue()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    // Lists values of this row's field from the options' source so the user can choose one.
    TfrmItemSel sel(m_db, m_rows[row].field, m_options.source, m_options.isStatement, this);
    if (sel.exec() == QDialog::Accepted)
        m_value->setText(sel.selectedValue());   // editorChanged() stores it in the row
}

void TfrmFind_Multi::insertIntoExpression(const QString &text)
{
    // QLineEdit::insert puts the text at the cursor and replaces any selection; focus returns to
    // the expression so typing continues there.
    m_expression->insert(text);
    m_expression->setFocus();
}

void TfrmFind_Multi::onOk()
{
    // Checks all rows and the expression together, for the database's SQL dialect.
    const ConditionResult r = QueryCondition(m_db.dialect()).multi(m_rows, m_expression->text());
    if (!r) {
        ui::showError(this, r.message);
        // Focus goes to what the result names: a row index selects that row and focuses its editor
        // page, "expression" focuses the expression line, and anything else focuses the field
        // list.
        if (r.row >= 0) {
            m_grid->setCurrentCell(r.row, ColNo);
            m_editors->currentWidget()->setFocus();
        } else if (r.focus == QLatin1String("expression")) {
            m_expression->setFocus();
        } else {
            m_fieldList->setFocus();
        }
        return;
    }
    // Further filtering applies only when the check box is shown and checked.
    m_result = composeQueryResult(r.sql, m_options, m_options.showFurtherFilter && m_further->isChecked());
    accept();
}

} // namespace vt
