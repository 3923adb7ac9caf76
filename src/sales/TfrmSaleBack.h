#pragma once
#include "devices/DeviceSettings.h"
#include "members/Members.h"
#include "sales/PostReturn.h"
#include "sales/ReturnTicket.h"
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>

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
class ReturnLinesModel;
class DisplayFeed;
}

// "商品退售管理": takes goods back from a member or the walk-in member, typed one by one
// or as a whole earlier sale ticket by its number, refunds them in cash or onto the card
// (TfrmSaleBackJZ) and posts the return; every command has its key, as on the till.
class TfrmSaleBack : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSaleBack(vt::TDM &dm, vt::CommandHost *host = nullptr, QWidget *parent = nullptr);
    ~TfrmSaleBack() override;

    const vt::ReturnTicket &ticket() const { return m_ticket; }
    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *goodsEdit() const { return m_goods; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *rateEdit() const { return m_rate; }
    QCheckBox *priceSwitch() const { return m_priceSwitch; }
    QCheckBox *rateSwitch() const { return m_rateSwitch; }
    QTableView *lineView() const { return m_view; }
    QPushButton *commandButton(const QString &caption) const;
    // "总数量", "总额", "单号", "收款机", "收银员", "时间", "上一退单应退", "上一退单付现", "上一退单返卡".
    QLabel *panelLabel(const QString &name) const;

    void newTicket();
    void walkIn();
    void enterGoods();
    void settle();
    void cancelTicket();
    void parkTicket();
    void fetchTicket();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Command {
        QString caption;
        QKeySequence key;
        QString menuCommand;
        std::function<void()> run;
        QPushButton *button = nullptr;
    };
    void buildCommands();
    QWidget *buildCommandPanel();
    bool runKey(const QKeySequence &key);

    void memberFound(const vt::MemberRow &row);
    void acceptMember(const vt::TicketMember &m, const vt::MemberRow &row);
    void clearMember();
    bool refuseMemberChange();

    void pickGoods();
    void enterGoodsNumber(const QString &number, vt::Quantity q);
    void enterQuantity();
    void enterPrice();
    void enterRate();
    void linesChanged(bool added);
    void removeSelectedLine();
    void toggleSwitch(QCheckBox *which);
    void refreshTotals();
    void focusField(QLineEdit *e);
    void showRefusal(const vt::OpResult &r);
    void showMemberOf(const vt::TicketMember &m);

    vt::TDM &m_dm;
    vt::CommandHost *m_host = nullptr;
    vt::DeviceSettings m_devices;
    vt::PricingRules m_rules;
    vt::ReturnTicket m_ticket;
    vt::ReturnLinesModel *m_model = nullptr;
    QList<Command> m_commands;

    vt::MemberFrame *m_frame = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_goods = nullptr;
    QToolButton *m_goodsPick = nullptr;
    QLineEdit *m_quantity = nullptr;
    QCheckBox *m_priceSwitch = nullptr;
    QCheckBox *m_rateSwitch = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_rate = nullptr;
    QMap<QString, QLabel *> m_labels;
    std::unique_ptr<vt::DisplayFeed> m_display;
};
