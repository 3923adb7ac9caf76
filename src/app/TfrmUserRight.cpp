/*
 * Edits rights types. The type list sits on the left; on the right are a name and one check box
 * per column from schema::rightColumns, kept in m_checks by column name. In browse mode the event
 * filter swallows input to the boxes instead of disabling them, and the select-all and select-none
 * buttons work only while editing. Saving copies every box's state into a flags map for
 * SaveRightsType.
 */
#include "TfrmUserRight.h"
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

TfrmUserRight::TfrmUserRight(TDM &dm, QWidget *parent)
    : TfrmRowsEditBase(QStringLiteral("操作权限设置"), QStringLiteral("共有记录：%1 条"), parent), m_dm(dm)
{
    QTableWidget *list = createGrid({QStringLiteral("ID"), QStringLiteral("类型名称")});
    list->setColumnWidth(0, 40);
    list->setFixedWidth(180);

    m_name = new QLineEdit(this);
    m_name->setObjectName(opfield::Name);
    auto *nameRow = new QFormLayout;
    nameRow->addRow(QStringLiteral("权限名称："), m_name);

    // Pairs of read-write and browse rights two to a line, then the single rights.
    auto *rightsBox = new QGroupBox(QStringLiteral("操作权限"), this);
    auto *grid = new QGridLayout(rightsBox);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    // pairIndex counts the _读写 and _浏览 boxes in column order, and every two consecutive ones form
    // a pair. Each grid row holds two pairs: row = pair/2, column = (pair%2)*2 + pairIndex%2.
    // pairIndex 0 to 3 fill row 0, columns 0 to 3; pairIndex 4 starts row 1 at column 0.
    int pairIndex = 0, single = 0;
    const QStringList cols = schema::rightColumns();
    int pairRows = 0;
    for (const QString &c : cols)
        if (c.endsWith(QStringLiteral("_读写")))
            ++pairRows;
    // Rows for the pairs are reckoned from the _读写 count alone, halved and rounded up: five such
    // columns reserve three rows.
    pairRows = (pairRows + 1) / 2;
    for (const QString &c : cols) {
        auto *cb = new QCheckBox(RightCaption(c), rightsBox);
        cb->setObjectName(c);
        // The filter is what keeps the boxes inert while browsing.
        cb->installEventFilter(this);
        m_checks.insert(c, cb);
        if (c.endsWith(QStringLiteral("_读写")) || c.endsWith(QStringLiteral("_浏览"))) {
            const int pair = pairIndex / 2;
            const int col = (pair % 2) * 2 + (pairIndex % 2);
            grid->addWidget(cb, pair / 2, col);
            ++pairIndex;
        } else {
            // Single rights go below the separator at row pairRows, four to a row: single 5 lands
            // in row pairRows+2, column 1.
            grid->addWidget(cb, pairRows + 1 + single / 4, single % 4);
            ++single;
        }
    }
    auto *line = new QFrame(rightsBox);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, pairRows, 0, 1, 4);

    m_all = new QPushButton(QStringLiteral("全选择"), this);
    m_all->setObjectName(QStringLiteral("selectAll"));
    m_none = new QPushButton(QStringLiteral("全反选"), this);
    m_none->setObjectName(QStringLiteral("selectNone"));
    auto *allRow = new QHBoxLayout;
    allRow->addStretch();
    allRow->addWidget(m_all);
    allRow->addWidget(m_none);

    auto *right = new QVBoxLayout;
    right->addLayout(nameRow);
    right->addWidget(rightsBox, 1);
    right->addLayout(allRow);
    auto *body = new QHBoxLayout;
    body->addWidget(list);
    body->addLayout(right, 1);

    addBody(body, 1);

    connect(m_all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { setAll(false); });

    reload();
    ui::PrepareForm(this);
}

bool TfrmUserRight::eventFilter(QObject *watched, QEvent *e)
{
    // Read-only rather than disabled while browsing, so that the rights stay readable.
    if (mode() == Mode::Browse && qobject_cast<QCheckBox *>(watched)) {
        // Only mouse and key events are swallowed; painting and other events pass, so the boxes
        // still show their state.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

QList<RightsTypeRow> TfrmUserRight::readRows()
{
    return ListRightsTypes(m_dm.db());
}

void TfrmUserRight::showRow(int row)
{
    const RightsTypeRow r = row >= 0 ? rows()[row] : RightsTypeRow{};
    m_name->setText(r.name);
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        it.value()->setChecked(r.flags.value(it.key(), false));
}

void TfrmUserRight::setFieldsEditable(bool editing)
{
    m_name->setReadOnly(!editing);
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    m_all->setEnabled(editing);
    m_none->setEnabled(editing);
}

void TfrmUserRight::setAll(bool on)
{
    // setAll is public, so it repeats the browse check itself instead of relying on the disabled
    // buttons.
    if (mode() == Mode::Browse)
        return;
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setChecked(on);
}

void TfrmUserRight::fillNewRow()
{
    m_name->clear();
    // A new type starts with every right on.
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setChecked(true);
    m_name->setFocus();
}

void TfrmUserRight::beginModify()
{
    // Modifying keeps the boxes as they show the current row.
    m_name->setFocus();
}

OpResult TfrmUserRight::saveRow(bool adding, qint64 *savedId)
{
    QMap<QString, bool> flags;
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        flags.insert(it.key(), it.value()->isChecked());
    int id = 0;
    const OpResult r = SaveRightsType(m_dm, adding ? 0 : int(currentId()), m_name->text(), flags, adding, &id);
    *savedId = id;
    return r;
}

QWidget *TfrmUserRight::fieldFor(const QString &name) const
{
    // Only the name has a field of its own; any other name yields nullptr.
    return name == opfield::Name ? m_name : nullptr;
}

OpResult TfrmUserRight::removeRow(qint64 id)
{
    return DeleteRightsType(m_dm, int(id));
}
