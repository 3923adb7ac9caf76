#pragma once
#include "devices/DeviceSettings.h"
#include "members/Members.h"
#include "sales/PostSale.h"
#include "sales/SaleTicket.h"
#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace vt {
class CommandHost;
class MemberFrame;
class TDM;
class SaleLinesModel;
class DisplayFeed;
}

// "商品销售管理": the till. A ticket for one member (or the walk-in member) is built line
// by line from the goods field (keyboard or scanner), priced by the ticket's rules,
// settled in TfrmSaleJZ and posted; every command has its key.
class TfrmSale : public QWidget {
    Q_OBJECT
public:
    // host opens the other windows the till reaches by key; without one those commands
    // are hidden.
    explicit TfrmSale(vt::TDM &dm, vt::CommandHost *host = nullptr, QWidget *parent = nullptr);
    ~TfrmSale() override;

    const vt::SaleTicket &ticket() const { return m_ticket; }
    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *goodsEdit() const { return m_goods; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *rateEdit() const { return m_rate; }
    QCheckBox *giftSwitch() const { return m_giftSwitch; }
    QCheckBox *priceSwitch() const { return m_priceSwitch; }
    QCheckBox *rateSwitch() const { return m_rateSwitch; }
    QTableView *lineView() const { return m_view; }
    // The button of a command by caption (the Part's caption text), or nullptr.
    QPushButton *commandButton(const QString &caption) const;
    // Texts of the lower panel by name: "总数量", "扣计次", "总额", "单号", "收款机",
    // "收银员", "时间", "上一售单应收", "上一售单现付", "上一售单卡付", "上一售单找零", "包月".
    QLabel *panelLabel(const QString &name) const;

    void newTicket();
    void walkIn();
    void enterGoods();
    void settle();
    void cancelTicket();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Command {
        QString caption;
        QKeySequence key;
        QString menuCommand;            // another window's menu command, or empty
        std::function<void()> run;
        QPushButton *button = nullptr;
    };
    void buildCommands();
    QWidget *buildCommandPanel();
    bool runKey(const QKeySequence &key);
    void runMenuCommand(const QString &caption);

    void memberFound(const vt::MemberRow &row);
    void memberRefused(const QString &message);
    void acceptMember(const vt::TicketMember &m, const vt::MemberRow &row);
    void clearMember();
    bool refuseMemberChange();

    void pickGoods();
    void enterGoodsNumber(const QString &number, vt::Quantity q);
    void enterQuantity();
    void enterPrice();
    void enterRate();
    void enterTyped(const QAbstractButton *typedSwitch, const std::function<vt::OpResult()> &enter);
    void lineAdded();
    void afterChange(bool added);
    void removeSelectedLine();
    void focusLines();
    void toggleGridLines();
    void openDrawer();
    void toggleSwitch(QCheckBox *which);
    void refreshTotals();
    void showOnDisplay(int code, vt::Money amount);
    void focusField(QLineEdit *e);
    void showRefusal(const vt::OpResult &r);

    vt::TDM &m_dm;
    vt::CommandHost *m_host = nullptr;
    vt::DeviceSettings m_devices;
    vt::TicketRules m_rules;
    vt::SaleTicket m_ticket;
    vt::SaleLinesModel *m_model = nullptr;
    QList<Command> m_commands;

    vt::MemberFrame *m_frame = nullptr;
    QLabel *m_monthly = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_goods = nullptr;
    QToolButton *m_goodsPick = nullptr;
    QLineEdit *m_quantity = nullptr;
    QCheckBox *m_giftSwitch = nullptr;
    QCheckBox *m_priceSwitch = nullptr;
    QCheckBox *m_rateSwitch = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_rate = nullptr;
    QMap<QString, QLabel *> m_labels;
    std::unique_ptr<vt::DisplayFeed> m_display;
};
