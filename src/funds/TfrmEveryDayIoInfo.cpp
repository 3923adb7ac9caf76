/*
 * Dialog that adds or changes one daily income or expense entry. The constructor builds the form
 * and fills the type box from the dictionary. It then either starts a blank entry (id 0) or loads
 * the row by ID. save passes the field texts to SaveDailyIo as a DailyIoInput. On failure it shows
 * the message and focuses the field the result names. For new entries, save-and-next clears the
 * form and keeps the dialog open, and saved() reports whether any save succeeded.
 */
#include "TfrmEveryDayIoInfo.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "funds/DailyIo.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace vt;

TfrmEveryDayIoInfo::TfrmEveryDayIoInfo(TDM &dm, qint64 id, QWidget *parent) : QDialog(parent), m_dm(dm), m_id(id)
{
    setObjectName(QStringLiteral("TfrmEveryDayIoInfo"));
    setWindowTitle(QStringLiteral("日常收支信息"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_date = new QLineEdit(this);
    // The object names of the date, type and amount fields double as the field keys SaveDailyIo
    // returns, and save compares them to choose the focus.
    m_date->setObjectName(kIoFieldDate);
    m_type = new QComboBox(this);
    m_type->setObjectName(kIoFieldType);
    // The box is not editable, so only dictionary types can be picked; if the dictionary read
    // fails, the box stays empty.
    m_type->setEditable(false);
    try {
        m_type->addItems(DictionaryNames(dm.db(), DailyIoTypeDictionary()));
    } catch (const DbError &) {
    }
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(kIoFieldAmount);
    m_info = new QLineEdit(this);
    m_handler = new QLineEdit(this);
    m_registered = new QLineEdit(this);
    m_operator = new QLineEdit(this);
    // Registration date and operator are display only; save never reads them.
    for (QLineEdit *e : {m_registered, m_operator}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    form->addRow(QStringLiteral("收支日期："), m_date);
    form->addRow(QStringLiteral("收支类型："), m_type);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount);
    amountRow->addWidget(new QLabel(QStringLiteral("注：收入则收支金额为正\n　　支出则收支金额为负"), this));
    form->addRow(QStringLiteral("收支金额："), amountRow);
    form->addRow(QStringLiteral("收支信息："), m_info);
    form->addRow(QStringLiteral("经 手 人："), m_handler);
    form->addRow(QStringLiteral("登记日期："), m_registered);
    form->addRow(QStringLiteral("操 作 员："), m_operator);
    top->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *next = new QPushButton(QStringLiteral("保存并添加下一个(&N)"), this);
    auto *ok = new QPushButton(QStringLiteral("保存(&O)"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // Save-and-next is shown only for new entries.
    next->setVisible(id == 0);
    for (QPushButton *b : {next, ok, cancel})
        buttons->addWidget(b);
    top->addLayout(buttons);
    connect(next, &QPushButton::clicked, this, [this] { save(true); });
    connect(ok, &QPushButton::clicked, this, [this] { save(false); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (id == 0) {
        startNew();
    } else {
        try {
            QSqlQuery q = dm.db().run(
                QStringLiteral("SELECT 收支日期,收支类型,收支金额,收支信息,经手人,登记日期,操作员 FROM 日常收支信息 WHERE ID=?"), {id});
            // An unknown ID leaves the fields empty. A database error is shown, and the dialog
            // still opens.
            if (q.next()) {
                m_date->setText(dateText(variantToDate(q.value(0))));
                // On a non-editable box, setCurrentText selects only an existing item. A type no
                // longer in the dictionary therefore leaves the first item selected.
                m_type->setCurrentText(q.value(1).toString());
                m_amount->setText(Money::fromVariant(q.value(2)).toString());
                m_info->setText(q.value(3).toString());
                m_handler->setText(q.value(4).toString());
                m_registered->setText(dateText(variantToDate(q.value(5))));
                m_operator->setText(q.value(6).toString());
            }
        } catch (const DbError &e) {
            ui::showError(this, e.message());
        }
    }
    ui::PrepareForm(this, true);
}

void TfrmEveryDayIoInfo::startNew()
{
    // The date and registration date both start as today. The type selection is kept from the
    // previous entry.
    const QString today = dateText(QDate::currentDate());
    m_date->setText(today);
    m_registered->setText(today);
    m_operator->setText(m_dm.CurrentOperatorName.trimmed());
    m_amount->clear();
    m_info->clear();
    m_handler->clear();
    m_date->setFocus();
}

bool TfrmEveryDayIoInfo::save(bool next)
{
    DailyIoInput in;
    // The id tells SaveDailyIo which entry is meant, 0 for a new one. The texts are passed as
    // typed, and SaveDailyIo's result names any field that failed.
    in.id = m_id;
    in.date = m_date->text();
    in.type = m_type->currentText();
    in.amount = m_amount->text();
    in.info = m_info->text();
    in.handler = m_handler->text();
    const OpResult r = SaveDailyIo(m_dm, in);
    if (!r) {
        ui::showError(this, r.message);
        if (r.field == kIoFieldDate)
            m_date->setFocus();
        else if (r.field == kIoFieldType)
            m_type->setFocus();
        else if (r.field == kIoFieldAmount)
            m_amount->setFocus();
        return false;
    }
    // m_saved stays true once set, even if a later entry in the same dialog fails.
    m_saved = true;
    // A save with next on an existing entry accepts the dialog, like plain save.
    if (next && m_id == 0)
        startNew();
    else
        accept();
    return true;
}
