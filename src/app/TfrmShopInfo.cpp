/*
 * Builds the shop information window, which edits one ShopInfo record through LoadShopInfo and
 * SaveShopInfo. Each input is named after its column, so a save error that names a column can put
 * focus on the matching input with findChild(). The window loads once when it is built and stays
 * open after a successful save.
 */
#include "TfrmShopInfo.h"
#include "ParameterStore.h"
#include "TDM.h"
#include "framework/widgets/Messages.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vt {

namespace {

// Created without a parent; the input is reparented when the form layout is installed on the
// window.
QLineEdit *field(const QString &column)
{
    auto *e = new QLineEdit;
    e->setObjectName(column);
    return e;
}

} // namespace

TfrmShopInfo::TfrmShopInfo(TDM &dm, QWidget *parent)
    : QWidget(parent), m_dm(dm),
      m_name(field(QStringLiteral("店铺名称"))), m_phone(field(QStringLiteral("联系电话"))),
      m_fax(field(QStringLiteral("传真号码"))), m_zip(field(QStringLiteral("邮编"))),
      m_address(field(QStringLiteral("所在地址"))), m_note(new QPlainTextEdit),
      m_number(field(QStringLiteral("店铺编号"))),
      m_save(new QPushButton(QStringLiteral("保存(&S)"))), m_cancel(new QPushButton(QStringLiteral("取消(&C)")))
{
    setObjectName(QStringLiteral("frmShopInfo"));
    setWindowTitle(QStringLiteral("店铺信息"));
    // The window deletes itself when closed by 取消 or its frame.
    setAttribute(Qt::WA_DeleteOnClose);
    m_note->setObjectName(QStringLiteral("备注"));
    // With Tab changing focus, the note box cannot take a Tab character but lets Tab move on to
    // the next field.
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(80);
    m_number->setFixedWidth(120);
    m_zip->setFixedWidth(120);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("店铺名称:"), m_name);
    form->addRow(QStringLiteral("联系电话:"), m_phone);
    form->addRow(QStringLiteral("传真号码:"), m_fax);
    form->addRow(QStringLiteral("邮政编码:"), m_zip);
    form->addRow(QStringLiteral("所在地址:"), m_address);
    form->addRow(QStringLiteral("备注:"), m_note);
    form->addRow(QStringLiteral("店铺编号:"), m_number);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 320);

    connect(m_save, &QPushButton::clicked, this, &TfrmShopInfo::save);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    load();
}

void TfrmShopInfo::load()
{
    ShopInfo s;
    // On any load exception the error is shown and every field stays empty.
    try {
        s = LoadShopInfo(m_dm);
    } catch (const std::exception &e) {
        ui::showError(this, QString::fromUtf8(e.what()));
        return;
    }
    m_name->setText(s.店铺名称);
    m_phone->setText(s.联系电话);
    m_fax->setText(s.传真号码);
    m_zip->setText(s.邮编);
    m_address->setText(s.所在地址);
    m_note->setPlainText(s.备注);
    m_number->setText(s.店铺编号);
}

void TfrmShopInfo::save()
{
    ShopInfo s;
    s.店铺编号 = m_number->text();
    s.店铺名称 = m_name->text();
    s.联系电话 = m_phone->text();
    s.传真号码 = m_fax->text();
    s.邮编 = m_zip->text();
    s.所在地址 = m_address->text();
    s.备注 = m_note->toPlainText();
    const OpResult r = SaveShopInfo(m_dm, s);
    if (!r) {
        ui::showError(this, r.message);
        // The lookup works only because each input's objectName equals its column name; a field
        // that matches no child just leaves focus where it is.
        if (auto *w = findChild<QWidget *>(r.field))
            w->setFocus();
        return;
    }
    // The window stays open after success, so the same values can be saved again.
    ui::showInfo(this, r.message);
}

} // namespace vt
