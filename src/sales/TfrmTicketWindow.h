#pragma once
#include "devices/DeviceSettings.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include "sales/ParkedTickets.h"
#include "sales/SaleTicket.h"
#include "stock/GoodsLookup.h"
#include <QAbstractTableModel>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace vt {
class CommandHost;
class MemberFrame;
class TDM;
class DisplayFeed;
}

namespace vt {

// The lines of a ticket as its grid shows them: the row number, then the chosen fields of
// each line.
class TicketLinesModel : public QAbstractTableModel {
public:
    enum Field {
        No, Goods, Barcode, AuxBarcode, Name, Attribute, Category, Price, Quantity, Amount, Retail, RetailAmount, Rate,
        Discount, Cost, Profit, Minimum, Points, Discountable, Counted, CountsTaken, Gift
    };
    struct Column {
        Field field;
        QString header;
    };
    TicketLinesModel(QList<Column> columns, std::function<int()> count, std::function<const SaleLine &(int)> line,
                     QObject *parent);

    int columnOf(Field f) const;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_columns.size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void appended();
    void lastChanged();
    void aboutToRemove(int r) { beginRemoveRows({}, r, r); }
    void removed(int r);
    void reset();

private:
    QList<Column> m_columns;
    std::function<int()> m_count;
    std::function<const SaleLine &(int)> m_line;
};

} // namespace vt

// The frame of a ticket window (the till and the return window): lines, member, goods
// entry with typed price and rate, header and totals panels, and the command column
// where every command has its key. The concrete window owns the ticket and its rules.
class TfrmTicketWindow : public QWidget {
    Q_OBJECT
public:
    // The texts that tell the two windows apart.
    struct Texts {
        QString title;
        QString entryBox, goodsCaption, goodsPlaceholder, priceCaption, rateCaption;
        QString goodsKey, giftKey, priceKey, rateKey, linesKey, settleKey, cancelKey, todayKey, leaveKey;
        QString todayCommand;
        QString otherKey, otherCommand;   // the window on the other side (sale / return)
        QKeySequence otherSequence;
        QString memberSwitch, cancelQuestion, closeQuestion;
    };

    ~TfrmTicketWindow() override;

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *goodsEdit() const { return m_goods; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *rateEdit() const { return m_rate; }
    QCheckBox *priceSwitch() const { return m_priceSwitch; }
    QCheckBox *rateSwitch() const { return m_rateSwitch; }
    QTableView *lineView() const { return m_view; }
    // The button of a command by caption, or nullptr.
    QPushButton *commandButton(const QString &caption) const;
    // A value of the lower panels by name ("总数量", "总额", "单号", "收款机", ...).
    QLabel *panelLabel(const QString &name) const;

    virtual void newTicket() = 0;
    virtual void enterGoods() = 0;
    virtual void settle() = 0;
    virtual void parkTicket() = 0;
    virtual void fetchTicket() = 0;
    void walkIn();
    void cancelTicket();

protected:
    TfrmTicketWindow(vt::TDM &dm, vt::CommandHost *host, const Texts &texts, QWidget *parent);

    // Layout, in this order: lines, member frame, entry (gift switch when given),
    // then `finish` with the left column.
    void buildLines(vt::TicketLinesModel *model, std::initializer_list<vt::TicketLinesModel::Field> hidden);
    void buildMemberFrame();
    QGroupBox *buildEntry(QCheckBox *gift);
    QLabel *addValue(QGridLayout *g, int row, int col, const QString &caption, const QString &name, bool big = false);
    QGroupBox *buildHeaderBox();
    void finish(QLayout *left, std::function<void()> giftKey);

    // The ticket behind the window.
    virtual vt::TicketBase &ticketBase() = 0;
    virtual int lineCount() const = 0;
    virtual void removeSelectedLine() = 0;
    virtual void pickGoods() = 0;
    virtual void enterQuantity() = 0;
    virtual void enterPrice() = 0;
    virtual void enterRate() = 0;
    virtual void refreshTotals() = 0;
    virtual vt::Money lastLineAmount() const = 0;
    // The quantity field at a goods entry (the ticket's own check).
    virtual vt::OpResult checkEntry(vt::Quantity *q) const = 0;
    virtual void enterGoodsNumber(const QString &number, vt::Quantity q) = 0;
    // After lines were added or the last one changed: totals, the last line selected and
    // (when added) shown on the customer display, the entry fields ready for the next goods.
    virtual void linesChanged(bool added);
    // Sets the ticket's member; false (and the ticket unchanged) while lines are on it.
    virtual bool setTicketMember(const vt::TicketMember &m) = 0;
    virtual void clearMember();

    // The number of a new ticket stored in `table` (销售单, 退货单), taken at *when.
    QString startHeader(const QString &table, QDateTime *when);
    // Shows the started ticket's header and empties the entry fields, switches and member.
    void showHeader(const vt::TicketBase &t);

    bool refuseMemberChange();
    void memberRefused(const QString &message);
    // Password and debt notice of a member found by the frame; nullopt when not taken.
    std::optional<vt::TicketMember> admitMember(const vt::MemberRow &row);
    void acceptMember(const vt::TicketMember &m, const vt::MemberRow &row);
    static vt::MemberRow shownRow(const vt::TicketMember &m);

    void showMemberOf(const vt::TicketMember &m);

    // The number of the goods `query` finds, one picked from the list when it finds
    // several; empty (refused with `notFound`, or nothing picked) otherwise.
    QString findGoods(const vt::GoodsQuery &query, const QString &notFound);
    // The goods list button: picks from `all` and enters the goods picked.
    void pickFrom(const vt::GoodsQuery &all);
    // A typed price or rate either completes the goods waiting for it (a new line) or
    // changes the last line; its switch off, Enter only counts while nothing waits.
    void enterTyped(const QCheckBox *typedSwitch, const std::function<vt::OpResult()> &enter);
    void parkWith(const std::function<vt::OpResult()> &park);
    void fetchWith(const QString &question, vt::ParkKind kind, const std::function<vt::OpResult(const QString &)> &fetch);
    // A posted ticket: the drawer opens and the receipt prints; neither undoes the posting.
    void drawerAndReceipt(const std::function<vt::OpResult()> &print);

    void toggleSwitch(QCheckBox *which);
    void openDrawer();
    void focusField(QLineEdit *e);
    void focusLines();
    void showRefusal(const vt::OpResult &r);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    vt::TDM &m_dm;
    vt::CommandHost *m_host = nullptr;
    vt::DeviceSettings m_devices;
    Texts m_texts;

    vt::TicketLinesModel *m_model = nullptr;
    vt::MemberFrame *m_frame = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_goods = nullptr;
    QToolButton *m_goodsPick = nullptr;
    QLineEdit *m_quantity = nullptr;
    QCheckBox *m_priceSwitch = nullptr;
    QCheckBox *m_rateSwitch = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_rate = nullptr;
    QList<QCheckBox *> m_switches;
    QMap<QString, QLabel *> m_labels;
    std::unique_ptr<vt::DisplayFeed> m_display;

private:
    struct Command {
        QString caption;
        QKeySequence key;
        QString menuCommand;            // another window's menu command, or empty
        std::function<void()> run;
        QPushButton *button = nullptr;
    };
    void buildCommands(std::function<void()> giftKey);
    QWidget *buildCommandPanel();
    bool runKey(const QKeySequence &key);
    void toggleGridLines();

    QList<Command> m_commands;
};
