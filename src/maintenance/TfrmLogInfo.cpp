/*
 * Shows one operation log entry, looked up by ID, in read-only fields. Time, operator, till and
 * event are filled from a single query in the constructor.
 */
#include "TfrmLogInfo.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLogInfo::TfrmLogInfo(const vt::Database &db, qint64 id, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("操作日志信息"));
    setObjectName(QStringLiteral("TfrmLogInfo"));
    m_time = new QLineEdit(this);
    m_operator = new QLineEdit(this);
    m_till = new QLineEdit(this);
    m_event = new QPlainTextEdit(this);
    // Every field is read-only, so the dialog only displays the entry.
    for (auto *e : {m_time, m_operator, m_till})
        e->setReadOnly(true);
    m_event->setReadOnly(true);
    m_event->setObjectName(QStringLiteral("edtEvent"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("操作时间："), m_time);
    form->addRow(QStringLiteral("操 作 员："), m_operator);
    form->addRow(QStringLiteral("收 银 机："), m_till);
    form->addRow(QStringLiteral("事　　件："), m_event);
    auto *close = new QPushButton(QStringLiteral("退出(&E)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(520, 360);
    try {
        // The ID is bound as a parameter, not pasted into the SQL text.
        QSqlQuery q = db.run(QStringLiteral("SELECT 操作时间,操作员,收银机,事件 FROM 操作日志 WHERE ID=?"), {id});
        // When no row has this ID, every field stays empty and the dialog still opens.
        if (q.next()) {
            m_time->setText(vt::dateTimeText(vt::variantToDateTime(q.value(0))));
            m_operator->setText(q.value(1).toString());
            m_till->setText(q.value(2).toString());
            m_event->setPlainText(q.value(3).toString());
        }
    } catch (const vt::DbError &e) {
        vt::ui::showError(this, e.message());
    }
}

QString TfrmLogInfo::eventText() const
{
    return m_event->toPlainText();
}
