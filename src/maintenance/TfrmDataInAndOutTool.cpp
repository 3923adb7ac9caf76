/*
 * A three-tab window for exchanging data between chain shops: export, import and mail settings.
 * One action button follows the current tab, exporting, importing or saving as the tab requires.
 * Export writes a file for the chosen date range and tables and can mail it to the recipients
 * saved in the database. Import reads the chosen sheets of an Excel file. The mail tab edits the
 * sender settings and the recipient grid and saves both. After a successful export or import, the
 * notes are reread from the exchange state.
 */
#include "TfrmDataInAndOutTool.h"
#include "Exchange.h"
#include "Mail.h"
#include "TfrmDir.h"
#include "TfrmProgress.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {

QListWidgetItem *checkItem(QListWidget *list, const QString &text, bool on)
{
    auto *item = new QListWidgetItem(text, list);
    // User-checkable but not tristate, so each item is either checked or unchecked.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Texts of the checked items, in list order.
QStringList checked(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

void setAllChecked(QListWidget *list, bool invert)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        // With invert false every item ends checked. With invert true each item flips: checked
        // becomes unchecked, and unchecked becomes checked.
        item->setCheckState(invert && item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    // Starts at today's date, in yyyy-MM-dd form with a calendar popup.
    auto *e = new QDateEdit(QDate::currentDate(), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmDataInAndOutTool::TfrmDataInAndOutTool(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmDataInAndOutTool"));
    setWindowTitle(QStringLiteral("连锁店数据导入导出管理"));
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pages = new QTabWidget(this);
    m_pages->addTab(buildExportPage(), QStringLiteral("数据导出"));
    m_pages->addTab(buildImportPage(), QStringLiteral("数据导入"));
    m_pages->addTab(buildMailPage(), QStringLiteral("邮箱设置"));

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    auto *exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("exit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(exit);
    auto *top = new QVBoxLayout(this);
    top->addWidget(m_pages);
    top->addLayout(buttons);
    resize(640, 560);

    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmDataInAndOutTool::pageChanged);
    connect(m_action, &QPushButton::clicked, this, &TfrmDataInAndOutTool::runAction);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    pageChanged(0);
    refreshNotes();
    // Runs after buildMailPage, which created the fields it fills.
    loadMail();
    ui::PrepareForm(this);
}

QWidget *TfrmDataInAndOutTool::buildExportPage()
{
    auto *page = new QWidget(this);
    m_from = dateEdit(page, "exportFrom");
    m_to = dateEdit(page, "exportTo");
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("至"), page));
    dates->addWidget(m_to);
    dates->addStretch();

    // Starts with the export path saved in the exchange state.
    m_path = new QLineEdit(ReadExchangeState(m_dm).exportPath, page);
    m_path->setObjectName(QStringLiteral("exportPath"));
    auto *browse = smallButton(QStringLiteral("…"), page);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);
    // A path chosen through the folder dialog is saved at once, not at export.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir = TfrmDir::choose(this, m_path->text());
        if (!dir.isEmpty()) {
            m_path->setText(dir);
            SaveExportPath(m_dm, dir);
        }
    });
    connect(m_path, &QLineEdit::editingFinished, this, [this] { SaveExportPath(m_dm, m_path->text().trimmed()); });

    m_tables = new QListWidget(page);
    m_tables->setObjectName(QStringLiteral("exportTables"));
    // Every exchange table starts checked.
    for (const QString &t : ExchangeTables())
        checkItem(m_tables, t, true);
    auto *all = smallButton(QStringLiteral("全选择"), page);
    auto *invert = smallButton(QStringLiteral("全反选"), page);
    connect(all, &QPushButton::clicked, this, [this] { setAllChecked(m_tables, false); });
    connect(invert, &QPushButton::clicked, this, [this] { setAllChecked(m_tables, true); });
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(all);
    listButtons->addWidget(invert);
    listButtons->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_tables, 1);
    listRow->addLayout(listButtons);

    m_mail = new QCheckBox(QStringLiteral("邮件转发"), page);
    m_mail->setObjectName(QStringLiteral("mailAfterExport"));
    m_exportNote = new QLabel(page);
    m_exportNote->setObjectName(QStringLiteral("exportNote"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("导出日期 从："), dates);
    form->addRow(QStringLiteral("导出路径："), pathRow);
    form->addRow(QStringLiteral("导出表格："), listRow);
    form->addRow(QString(), m_mail);
    auto *lay = new QVBoxLayout(page);
    lay->addLayout(form);
    lay->addWidget(m_exportNote);
    return page;
}

QWidget *TfrmDataInAndOutTool::buildImportPage()
{
    auto *page = new QWidget(this);
    m_today = dateEdit(page, "importDate");
    // Read-only: the import always uses today's date.
    m_today->setReadOnly(true);
    m_file = new QLineEdit(page);
    m_file->setObjectName(QStringLiteral("importFile"));
    auto *browse = smallButton(QStringLiteral("…"), page);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("导入文件"), m_file->text(),
                                                       QStringLiteral("Excel 文件 (*.xlsx *.xls)"));
        if (!f.isEmpty())
            loadImportFile(f);
    });
    m_sheets = new QListWidget(page);
    m_sheets->setObjectName(QStringLiteral("importSheets"));
    m_importNote = new QLabel(page);
    m_importNote->setObjectName(QStringLiteral("importNote"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("当前日期："), m_today);
    form->addRow(QStringLiteral("导入文件："), fileRow);
    form->addRow(QStringLiteral("导入表格："), m_sheets);
    auto *lay = new QVBoxLayout(page);
    lay->addLayout(form);
    lay->addWidget(m_importNote);
    return page;
}

QWidget *TfrmDataInAndOutTool::buildMailPage()
{
    auto *page = new QWidget(this);
    auto edit = [page](const char *name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_sender = edit("sender");
    m_account = edit("account");
    m_password = edit("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_senderName = edit("senderName");
    m_server = edit("server");
    m_server->setPlaceholderText(QStringLiteral("服务器[:端口]，默认端口 25（SSL/TLS 为 465）"));
    m_security = new QComboBox(page);
    m_security->setObjectName(QStringLiteral("security"));
    m_security->addItems(MailSecurityModes());
    m_caFile = edit("caFile");
    m_caFile->setPlaceholderText(QStringLiteral("可不填：本机信任的证书颁发机构文件(.pem)"));
    m_text = new QPlainTextEdit(page);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setMaximumHeight(70);
    auto *test = smallButton(QStringLiteral("测试连接"), page);
    test->setObjectName(QStringLiteral("testMail"));
    connect(test, &QPushButton::clicked, this, &TfrmDataInAndOutTool::testMail);

    m_recipients = new QTableWidget(0, 2, page);
    m_recipients->setObjectName(QStringLiteral("recipients"));
    m_recipients->setHorizontalHeaderLabels({QStringLiteral("邮箱名称"), QStringLiteral("邮箱地址")});
    m_recipients->horizontalHeader()->setStretchLastSection(true);
    m_recipients->verticalHeader()->hide();
    auto *add = smallButton(QStringLiteral("添加收件邮箱"), page);
    auto *remove = smallButton(QStringLiteral("删除收件邮箱"), page);
    // Appends a row, makes its first cell current and starts editing it.
    connect(add, &QPushButton::clicked, this, [this] {
        m_recipients->insertRow(m_recipients->rowCount());
        m_recipients->setCurrentCell(m_recipients->rowCount() - 1, 0);
        m_recipients->editItem(m_recipients->currentItem());
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Nothing happens when no row is current.
        if (m_recipients->currentRow() >= 0)
            m_recipients->removeRow(m_recipients->currentRow());
    });
    auto *gridButtons = new QHBoxLayout;
    gridButtons->addWidget(add);
    gridButtons->addWidget(remove);
    gridButtons->addStretch();
    gridButtons->addWidget(test);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("发件电子邮箱："), m_sender);
    form->addRow(QStringLiteral("邮箱帐户名称："), m_account);
    form->addRow(QStringLiteral("邮箱登录密码："), m_password);
    form->addRow(QStringLiteral("邮件中采用的名称："), m_senderName);
    form->addRow(QStringLiteral("SMTP服务器："), m_server);
    form->addRow(QStringLiteral("加密方式："), m_security);
    form->addRow(QStringLiteral("CA证书文件："), m_caFile);
    form->addRow(QStringLiteral("文本内容："), m_text);
    auto *lay = new QVBoxLayout(page);
    lay->addLayout(form);
    lay->addLayout(gridButtons);
    lay->addWidget(m_recipients, 1);
    return page;
}

void TfrmDataInAndOutTool::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the window; every other key goes to QWidget.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmDataInAndOutTool::pageChanged(int index)
{
    static const QStringList texts{QStringLiteral("导出(&O)"), QStringLiteral("导入(&I)"), QStringLiteral("保存(&S)")};
    // value() gives an empty text for an index outside the three tabs.
    m_action->setText(texts.value(index));
}

void TfrmDataInAndOutTool::runAction()
{
    switch (m_pages->currentIndex()) {
    case 0: doExport(); break;
    case 1: doImport(); break;
    // The mail tab and any later index save the mail settings.
    default: saveMail(); break;
    }
}

void TfrmDataInAndOutTool::refreshNotes()
{
    const ExchangeState s = ReadExchangeState(m_dm);
    m_exportNote->setText(LastExportNote(s));
    m_importNote->setText(LastImportNote(s));
}

void TfrmDataInAndOutTool::loadMail()
{
    const MailSettings s = ReadMailSettings(m_dm);
    m_sender->setText(s.sender);
    m_account->setText(s.account);
    m_password->setText(s.password);
    m_senderName->setText(s.senderName);
    m_server->setText(s.server);
    m_text->setPlainText(s.text);
    // An empty saved mode with a server ending in ":465" selects kMailImplicitTls; for example,
    // "smtp.host:465" shows SSL/TLS. Otherwise the trimmed saved mode is looked up. A mode not in
    // the list gives -1, which qMax turns into index 0, the first of MailSecurityModes().
    m_security->setCurrentIndex(qMax(0, int(MailSecurityModes().indexOf(s.security.trimmed().isEmpty() && s.server.trimmed().endsWith(QLatin1String(":465"))
                                                                             ? kMailImplicitTls
                                                                             : s.security.trimmed()))));
    m_caFile->setText(s.caFile);
    if (s.passwordUnreadable)
        m_password->setPlaceholderText(kMsgMailPasswordElsewhere);
    const QList<Recipient> rs = ReadRecipients(m_dm);
    // Clears the grid first, so rows are not doubled when the form is reloaded.
    m_recipients->setRowCount(0);
    for (const Recipient &r : rs) {
        const int row = m_recipients->rowCount();
        m_recipients->insertRow(row);
        m_recipients->setItem(row, 0, new QTableWidgetItem(r.name));
        m_recipients->setItem(row, 1, new QTableWidgetItem(r.address));
    }
}

void TfrmDataInAndOutTool::doExport()
{
    // The path is saved even when the export then fails.
    SaveExportPath(m_dm, m_path->text().trimmed());
    ExchangeExportRequest req{m_from->date(), m_to->date(), m_path->text().trimmed(), checked(m_tables)};
    TfrmProgress progress(QStringLiteral("正在进行数据导出操作,请稍候......"), this);
    const ExchangeExportResult r = ExportExchange(m_dm, req);
    progress.finish();
    progress.close();
    if (!r) {
        ui::showWarning(this, r.status.message);
        // Only a failure whose field is "path" moves the focus.
        if (r.status.field == QLatin1String("path"))
            m_path->setFocus();
        return;
    }
    m_lastFile = r.file;
    // Mailing follows only a successful export. The recipients come from the database, so grid
    // rows not yet saved are not used.
    if (m_mail->isChecked()) {
        const QList<Recipient> to = ReadRecipients(m_dm);
        if (to.isEmpty()) {
            ui::showWarning(this, kMsgMailNoRecipients);
        } else {
            TfrmProgress sending(kMsgMailSending, this);
            MailJob job;
            job.subject = ExchangeMailSubject(m_dm.params.店铺编号, dateText(req.from), dateText(req.to));
            job.attachment = r.file;
            // Scales progress to 0..10000: 2 of 5 groups gives 4000. std::max keeps a total of
            // zero from dividing by zero.
            job.progress = [&sending](int done, int total) { sending.step(done * 10000 / std::max(total, 1)); };
            const MailRun run = SendMail(ReadMailSettings(m_dm), to, job);
            sending.close();
            // A refused or failed connection shows one error; otherwise the summary gives one line
            // per recipient.
            if (!run.status)
                ui::showError(this, run.status.message);
            else
                ui::showInfo(this, run.summary());
        }
    }
    // The export message comes after any mail result, and is shown whether or not mailing worked.
    ui::showInfo(this, r.status.message);
    refreshNotes();
}

void TfrmDataInAndOutTool::loadImportFile(const QString &file)
{
    m_file->setText(file);
    // Clears the old sheets first, so a file without sheets leaves the list empty.
    m_sheets->clear();
    QString message;
    const QStringList sheets = ExchangeSheets(file, &message);
    for (const QString &s : sheets)
        checkItem(m_sheets, s, true);
    if (sheets.isEmpty())
        ui::showWarning(this, message);
}

void TfrmDataInAndOutTool::doImport()
{
    const QString file = m_file->text().trimmed();
    QString message;
    // Checks the typed path again, since it may differ from the file whose sheets are listed. The
    // sheet list itself is not reloaded.
    if (ExchangeSheets(file, &message).isEmpty()) {
        ui::showWarning(this, message);
        m_file->setFocus();
        return;
    }
    TfrmProgress progress(QStringLiteral("正在进行数据导入操作,请稍候......"), this);
    const OpResult r = ImportExchange(m_dm, {file, checked(m_sheets), m_today->date()});
    progress.finish();
    progress.close();
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    ui::showInfo(this, r.message);
    refreshNotes();
}

void TfrmDataInAndOutTool::saveMail()
{
    // The settings are saved before the recipients are checked. A bad recipient row is still
    // refused after the settings are stored.
    const OpResult r = SaveMailSettings(m_dm, mailFromForm());
    if (!r) {
        ui::showWarning(this, r.message);
        const QHash<QString, QWidget *> fields{{QStringLiteral("account"), m_account}, {QStringLiteral("password"), m_password},
                                               {QStringLiteral("security"), m_security}};
        // Focus goes to the field named in the result; any other field name falls back to the
        // sender.
        fields.value(r.field, m_sender)->setFocus();
        return;
    }
    QList<Recipient> rs;
    for (int row = 0; row < m_recipients->rowCount(); ++row) {
        // Cells never edited have no item and read as empty.
        auto text = [this, row](int c) { return m_recipients->item(row, c) ? m_recipients->item(row, c)->text() : QString(); };
        // Rows with both cells blank are dropped, not refused.
        if (text(0).trimmed().isEmpty() && text(1).trimmed().isEmpty())
            continue;
        // The first bad address stops the save, marks its cell and keeps the saved recipients
        // unchanged.
        if (const OpResult bad = CheckRecipientAddress(text(1)); !bad) {
            ui::showWarning(this, bad.message);
            m_recipients->setCurrentCell(row, 1);
            return;
        }
        rs << Recipient{text(0), text(1)};
    }
    if (const OpResult saved = SaveRecipients(m_dm, rs); !saved) {
        ui::showError(this, saved.message);
        return;
    }
    // Shows the settings' save message only after the recipients were also saved.
    ui::showInfo(this, r.message);
}

MailSettings TfrmDataInAndOutTool::mailFromForm() const
{
    // Filled in member order: sender, account, password, sender name, server, text.
    // passwordUnreadable stays false.
    MailSettings s{m_sender->text(), m_account->text(), m_password->text(), m_senderName->text(), m_server->text(),
                   m_text->toPlainText()};
    s.security = m_security->currentText();
    s.caFile = m_caFile->text().trimmed();
    return s;
}

void TfrmDataInAndOutTool::testMail()
{
    const MailSettings s = mailFromForm();
    // Runs the same checks as saving, on the form's values, without storing them. The test uses
    // exactly what is typed.
    if (const OpResult bad = CheckMailSettings(s); !bad) {
        ui::showWarning(this, bad.message);
        return;
    }
    const OpResult r = TestMailConnection(s);
    if (r)
        ui::showInfo(this, r.message);
    else
        ui::showError(this, r.message);
}
