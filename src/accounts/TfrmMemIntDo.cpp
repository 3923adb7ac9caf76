#include "TfrmMemIntDo.h"
#include "accounts/CountTopUp.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "stock/GoodsLookup.h"
#include "stock/TfrmInfoSel.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vt;

TfrmMemIntDo::TfrmMemIntDo(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemIntDo"));
    setWindowTitle(QStringLiteral("会员积分送礼"));
    m_frame = new MemberFrame(dm, kPointsGiftPickCondition, this);
    m_frame->installKeys(this);

    auto *box = new QGroupBox(QStringLiteral("积分送礼信息"), this);
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto field = [&](const QString &caption, const QString &name, int row, int col, int span = 1) {
        auto *label = new QLabel(caption, box);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1, 1, span);
        return edit;
    };
    m_date = field(QStringLiteral("操作日期:"), QStringLiteral("date"), 0, 0);
    m_operator = field(QStringLiteral("操 作 员:"), QStringLiteral("operator"), 0, 1);
    m_before = field(QStringLiteral("原 积 分:"), QStringLiteral("pointsBefore"), 1, 0);
    m_points = field(QStringLiteral("减少积分:"), QStringLiteral("points"), 1, 1);
    m_remark = field(QStringLiteral("备　　注:"), QStringLiteral("remark"), 2, 0, 3);
    auto *giftLabel = new QLabel(QStringLiteral(">>赠送商品【F3】："), box);
    m_giftEntry = new QLineEdit(box);
    m_giftEntry->setObjectName(QStringLiteral("giftEntry"));
    m_giftEntry->setPlaceholderText(QStringLiteral("[回车/扫描]"));
    giftLabel->setBuddy(m_giftEntry);
    m_giftPick = new QToolButton(box);
    m_giftPick->setObjectName(QStringLiteral("giftPick"));
    m_giftPick->setText(QStringLiteral("…"));
    m_giftPick->setToolTip(QStringLiteral("选择赠送商品"));
    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(m_giftEntry, 1);
    entryRow->addWidget(m_giftPick);
    grid->addWidget(giftLabel, 3, 0, Qt::AlignRight);
    grid->addLayout(entryRow, 3, 1, 1, 3);
    m_number = field(QStringLiteral("商品编号:"), QStringLiteral("giftNumber"), 4, 0);
    m_barcode = field(QStringLiteral("条 形 码:"), QStringLiteral("giftBarcode"), 4, 1);
    m_aux = field(QStringLiteral("辅助条码:"), QStringLiteral("giftAux"), 5, 0);
    m_name = field(QStringLiteral("商品名称:"), QStringLiteral("giftName"), 5, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (QLineEdit *e : {m_date, m_operator, m_before, m_number, m_barcode, m_aux, m_name})
        e->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit *e : {m_before, m_points})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(8);
    lay->addWidget(m_frame);
    lay->addWidget(box);
    lay->addStretch();
    lay->addLayout(buttons);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, [this] {
        if (!m_giftEntry->isReadOnly()) {
            m_giftEntry->setFocus();
            m_giftEntry->selectAll();
        }
    });
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemIntDo::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        ui::showError(this, kMsgMemberNotFound);
        release();
    });
    connect(m_points, &QLineEdit::returnPressed, this, [this] { m_remark->setFocus(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] { m_giftEntry->setFocus(); });
    connect(m_giftEntry, &QLineEdit::returnPressed, this, &TfrmMemIntDo::lookUpGift);
    connect(m_giftPick, &QToolButton::clicked, this, &TfrmMemIntDo::pickGift);
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemIntDo::post);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    release();
    resize(760, 520);
}

void TfrmMemIntDo::setEditable(bool editable)
{
    for (QLineEdit *e : {m_points, m_remark, m_giftEntry}) {
        e->setReadOnly(!editable);
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
    m_giftPick->setEnabled(editable);
}

void TfrmMemIntDo::clearGift()
{
    m_gift = {};
    for (QLineEdit *e : {m_number, m_barcode, m_aux, m_name})
        e->clear();
}

void TfrmMemIntDo::release()
{
    m_frame->clearMember();
    m_date->setText(dateText(QDate::currentDate()));
    m_operator->setText(m_dm.CurrentOperatorName.trimmed());
    m_before->setText(QStringLiteral("0"));
    m_points->setText(QStringLiteral("0"));
    m_remark->clear();
    m_giftEntry->clear();
    clearGift();
    setEditable(false);
    m_ok->setEnabled(false);
    m_frame->focusMemberField();
}

void TfrmMemIntDo::memberFound(const MemberRow &row)
{
    const OpResult check = CheckGiftMember(row);
    if (!check) {
        ui::showError(this, check.message);
        release();
        return;
    }
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    m_frame->showMember(row);
    m_frame->memberEdit()->clear();
    m_before->setText(ShortNumber(row.value(QStringLiteral("积分")).toDouble()));
    setEditable(true);
    m_ok->setEnabled(true);
    m_points->setFocus();
    m_points->selectAll();
}

void TfrmMemIntDo::takeGift(const QString &number)
{
    try {
        QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {number});
        QVariantMap row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row.insert(q.record().fieldName(i), q.value(i));
        const OpResult ok = CheckGiftArticle(row);
        if (!ok) {
            ui::showError(this, ok.message);
            if (row.isEmpty())
                clearGift();
            m_giftEntry->setFocus();
            m_giftEntry->selectAll();
            return;
        }
        m_gift = GiftArticle::from(row);
        // A NULL column leaves what the field showed.
        const std::pair<QLineEdit *, const char *> shown[] = {
            {m_number, "编号"}, {m_barcode, "条形码"}, {m_aux, "辅助条码"}, {m_name, "名称"}};
        for (const auto &[edit, column] : shown) {
            const QVariant v = row.value(QString::fromUtf8(column));
            if (!v.isNull())
                edit->setText(v.toString().trimmed());
        }
        m_ok->setFocus();
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmMemIntDo::lookUpGift()
{
    const QString text = m_giftEntry->text().trimmed();
    if (text.isEmpty()) {
        ui::showError(this, kMsgGiftEntryEmpty);
        return;
    }
    try {
        const GoodsQuery q = FindGoodsSql(m_dm, text);
        const QStringList numbers = goodsNumbers(m_dm.db(), q, 2);
        if (numbers.isEmpty()) {
            ui::showError(this, kMsgGiftGoodsNotFound);
            clearGift();
            return;
        }
        QString number = numbers.first();
        if (numbers.size() > 1) {
            number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, q, m_giftEntry));
            if (number.isEmpty())
                return;
        }
        takeGift(number);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmMemIntDo::pickGift()
{
    const QString number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, GoodsQuery(), m_giftPick));
    if (number.isEmpty())
        return;
    m_giftEntry->setText(number);
    lookUpGift();
}

void TfrmMemIntDo::post()
{
    if (!m_frame->hasMember())
        return;
    PointsGiftRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.points = m_points->text();
    req.goodsNumber = m_gift.number;
    req.remark = m_remark->text();
    const PointsGiftResult r = GivePointsGift(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        if (r.status.field == kGiftFieldPoints) {
            m_points->setFocus();
            m_points->selectAll();
        } else if (r.status.field == kGiftFieldGoods) {
            m_giftEntry->setFocus();
            m_giftEntry->selectAll();
        } else if (r.status.field == kGiftFieldMember) {
            release();
        }
        return;
    }
    ui::showInfo(this, QStringLiteral("操作完成"));
    release();
}

void TfrmMemIntDo::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
