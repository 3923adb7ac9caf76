/*
 * Provides a link-style clickable label and the single-condition query dialog. The dialog offers
 * one field, in an editable combo, and a stack of input pages, one per field kind; choosing or
 * typing a field switches the page through showInputFor. On OK the inputs of every page are
 * gathered, whichever page is showing, and QueryCondition.single either builds the SQL or names
 * the input to fix. The switch label ends the dialog with kQueryDialogSwitch, and a successful OK
 * stores composeQueryResult and accepts.
 */
#include "TfrmFind_Single.h"
#include "TfrmQueryDialog.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vt {

// ---------------------------------------------------------------- small widgets

TClickLabel::TClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // The pointer cursor and blue underlined text make the label look like a link.
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #0000c0; text-decoration: underline;"));
}

void TClickLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Emitted only when the left button is released inside the label, so pressing and then
    // dragging off it does not click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- TfrmFind_Single

TfrmFind_Single::TfrmFind_Single(const Database &db, const QueryDialogOptions &options, const QList<QueryField> &fields,
                                 QWidget *parent)
    : QDialog(parent), m_db(db), m_options(options), m_fields(fields)
{
    setObjectName(QStringLiteral("frmFind_Single"));
    setWindowTitle(QStringLiteral("单项查询"));

    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cbField"));
    // Editable with NoInsert: the user may type a field name, but typed text never becomes a new
    // list entry.
    m_field->setEditable(true);
    m_field->setInsertPolicy(QComboBox::NoInsert);
    m_field->setMinimumWidth(240);
    for (const QueryField &f : m_fields)
        m_field->addItem(f.name);

    // one page of inputs per kind
    m_inputs = new QStackedWidget(this);
    auto *textPage = new QWidget;
    m_text = new QLineEdit(textPage);
    m_text->setObjectName(QStringLiteral("edText"));
    m_fuzzy = new QCheckBox(QStringLiteral("模糊查询"), textPage);
    m_fuzzy->setObjectName(QStringLiteral("chkFuzzy"));
    // Fuzzy matching starts switched on.
    m_fuzzy->setChecked(true);
    auto *tl = new QHBoxLayout(textPage);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(m_text, 1);
    tl->addWidget(m_fuzzy);

    auto *numberPage = new QWidget;
    m_numFrom = new QLineEdit(numberPage);
    m_numFrom->setObjectName(QStringLiteral("edFrom"));
    m_numTo = new QLineEdit(numberPage);
    m_numTo->setObjectName(QStringLiteral("edTo"));
    auto *nl = new QHBoxLayout(numberPage);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(m_numFrom, 1);
    nl->addWidget(new QLabel(QStringLiteral("至"), numberPage));
    nl->addWidget(m_numTo, 1);

    auto *datePage = new QWidget;
    m_dateFrom = new TOptionalDateEdit(datePage);
    m_dateFrom->setObjectName(QStringLiteral("dtFrom"));
    m_dateTo = new TOptionalDateEdit(datePage);
    m_dateTo->setObjectName(QStringLiteral("dtTo"));
    auto *dl = new QHBoxLayout(datePage);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(m_dateFrom, 1);
    dl->addWidget(new QLabel(QStringLiteral("至"), datePage));
    dl->addWidget(m_dateTo, 1);

    auto *boolPage = new QWidget;
    m_bool = new QComboBox(boolPage);
    m_bool->setObjectName(QStringLiteral("cbBool"));
    m_bool->addItems({QStringLiteral("是"), QStringLiteral("否")});
    auto *bl = new QHBoxLayout(boolPage);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(m_bool);
    bl->addStretch();

    // Indices 0 to 3 are the values showInputFor sets and onOk tests; 2 is the date page.
    m_inputs->addWidget(textPage);    // 0
    m_inputs->addWidget(numberPage);  // 1
    m_inputs->addWidget(datePage);    // 2
    m_inputs->addWidget(boolPage);    // 3

    m_further = new QCheckBox(QStringLiteral("原基础上进一步过滤"), this);
    m_further->setObjectName(QStringLiteral("chkFurther"));
    m_further->setVisible(m_options.showFurtherFilter);

    auto *other = new TClickLabel(QStringLiteral(" 多项查询 "), this);
    other->setObjectName(QStringLiteral("lblSwitch"));
    // Ends exec() with kQueryDialogSwitch instead of accept or reject, leaving that result code to
    // the caller.
    connect(other, &TClickLabel::clicked, this, [this] { done(kQueryDialogSwitch); });

    auto *ok = new QPushButton(QStringLiteral("确定(&F)"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is pressed when Enter is hit in any input.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmFind_Single::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("查询项目："), this), 0, 0);
    grid->addWidget(m_field, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("查询条件："), this), 1, 0);
    grid->addWidget(m_inputs, 1, 1);
    grid->setColumnStretch(1, 1);

    auto *mid = new QHBoxLayout;
    mid->addWidget(m_further);
    mid->addStretch();
    mid->addWidget(other);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(mid);
    main->addStretch();
    main->addLayout(buttons);
    resize(460, 170);

    connect(m_field, &QComboBox::currentTextChanged, this, &TfrmFind_Single::showInputFor);
    // The first field is already current before the connection exists, so its page is chosen here
    // explicitly.
    showInputFor(m_field->currentText());
    ui::PrepareForm(this);
}

void TfrmFind_Single::showInputFor(const QString &field)
{
    // Unknown or typed names fall back to the text page; the typed name is trimmed before
    // comparing, and the last matching field wins.
    QString kind = kinds::Text;
    for (const QueryField &f : m_fields) {
        if (f.name == field.trimmed())
            kind = f.kind;
    }
    if (kind == kinds::Number)
        m_inputs->setCurrentIndex(1);
    else if (kind == kinds::Time)
        m_inputs->setCurrentIndex(2);
    else if (kind == kinds::Boolean)
        m_inputs->setCurrentIndex(3);
    else
        m_inputs->setCurrentIndex(0);
}

void TfrmFind_Single::onOk()
{
    // Every page's input is read, not only the visible one; single() receives all of them together
    // with the field list.
    SingleInput in;
    in.field = m_field->currentText();
    in.text = m_text->text();
    in.fuzzy = m_fuzzy->isChecked();
    in.numberFrom = m_numFrom->text();
    in.numberTo = m_numTo->text();
    in.dateFrom = m_dateFrom->value();
    in.dateTo = m_dateTo->value();
    // Index 0 is "是", so yes is true only for that choice.
    in.yes = m_bool->currentIndex() == 0;
    const ConditionResult r = QueryCondition(m_db.dialect()).single(m_fields, in);
    if (!r) {
        ui::showError(this, r.message);
        QWidget *focus = m_field;
        // "from" and "to" point to the date editors when the date page is showing and to the
        // number fields otherwise; any other focus value goes back to the field combo.
        if (r.focus == QLatin1String("from"))
            focus = m_inputs->currentIndex() == 2 ? static_cast<QWidget *>(m_dateFrom) : m_numFrom;
        else if (r.focus == QLatin1String("to"))
            focus = m_inputs->currentIndex() == 2 ? static_cast<QWidget *>(m_dateTo) : m_numTo;
        focus->setFocus();
        return;
    }
    // Further filtering applies only when the check box is shown and checked.
    m_result = composeQueryResult(r.sql, m_options, m_options.showFurtherFilter && m_further->isChecked());
    accept();
}

} // namespace vt
