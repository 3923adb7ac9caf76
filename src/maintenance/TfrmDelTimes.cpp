/*
 * Builds the clean-up dialog: two date edits, and one check box for each caption from
 * CleanupCategories, laid out three to a row. run gathers these into a CleanupRequest. It asks for
 * confirmation and shows a progress window while the blocking CleanupData call runs. Then it
 * either reports the error and stays open, or shows the result message and accepts.
 */
#include "TfrmDelTimes.h"
#include "Maintenance.h"
#include "TfrmProgress.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmDelTimes::TfrmDelTimes(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmDelTimes"));
    setWindowTitle(QStringLiteral("过期数据清理"));
    setModal(true);
    // Each date edit starts at today and uses a calendar popup, so both ends default to the
    // current day.
    auto dateEdit = [this](const char *name) {
        auto *e = new QDateEdit(QDate::currentDate(), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return e;
    };
    m_from = dateEdit("from");
    m_to = dateEdit("to");
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("从"), this));
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(m_to);
    dates->addStretch();

    auto *group = new QGroupBox(QStringLiteral("清除项目"), this);
    auto *grid = new QGridLayout(group);
    const QStringList captions = CleanupCategories();
    // Places box i at row i/3, column i%3. For example, the fifth caption (i=4) lands at row 1,
    // column 1.
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QCheckBox(captions.at(i), group);
        // The caption doubles as the object name, so a box can be found by its visible text.
        b->setObjectName(captions.at(i));
        m_boxes << b;
        grid->addWidget(b, i / 3, i % 3);
    }

    auto *clear = new QPushButton(QStringLiteral("清除(&D)"), this);
    clear->setObjectName(QStringLiteral("clear"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(cancel);

    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("选择要清除的日期段:"), this));
    top->addLayout(dates);
    top->addWidget(group);
    top->addLayout(buttons);

    connect(clear, &QPushButton::clicked, this, &TfrmDelTimes::run);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this, true);
}

// Searches linearly by visible text and returns nullptr when no box has that caption.
QCheckBox *TfrmDelTimes::box(const QString &caption) const
{
    for (QCheckBox *b : m_boxes)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TfrmDelTimes::run()
{
    CleanupRequest req;
    req.from = m_from->date();
    req.to = m_to->date();
    // Stops before building the category list if either end date is invalid.
    if (!req.from.isValid() || !req.to.isValid()) {
        ui::showWarning(this, kMsgCleanupDatesEmpty);
        return;
    }
    // Categories are sent in the order the boxes were created. If no box is ticked, the list goes
    // to CleanupData empty.
    for (QCheckBox *b : m_boxes)
        if (b->isChecked())
            req.categories << b->text();
    if (!ui::askYesNo(this, QStringLiteral("您确定要清除该时间段内的数据么?(Y/N)")))
        return;
    // The progress window exists only for this call. finish and close run before any message box
    // appears.
    TfrmProgress progress(QStringLiteral("正在清除过期数据,请稍候......"), this);
    const OpResult r = CleanupData(m_dm, req);
    progress.finish();
    progress.close();
    // OpResult tests as false on failure. The dialog then stays open so the user can change the
    // range or boxes.
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    ui::showInfo(this, r.message);
    accept();
}
