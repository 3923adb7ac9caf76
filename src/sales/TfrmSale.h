#pragma once
#include "sales/PostSale.h"
#include "sales/SaleTicket.h"
#include "sales/TfrmTicketWindow.h"

// "商品销售管理": the till. A ticket for one member (or the walk-in member) is built line
// by line from the goods field (keyboard or scanner), priced by the ticket's rules,
// settled in TfrmSaleJZ and posted; every command has its key.
class TfrmSale : public TfrmTicketWindow {
    Q_OBJECT
public:
    // host opens the other windows the till reaches by key; without one those commands
    // are hidden.
    explicit TfrmSale(vt::TDM &dm, vt::CommandHost *host = nullptr, QWidget *parent = nullptr);
    ~TfrmSale() override;

    const vt::SaleTicket &ticket() const { return m_ticket; }
    QCheckBox *giftSwitch() const { return m_giftSwitch; }
    // Besides the common panels: "扣计次", "上一售单应收", "上一售单现付", "上一售单卡付",
    // "上一售单找零", "包月".

    void newTicket() override;
    void enterGoods() override;
    void settle() override;
    void parkTicket() override;
    void fetchTicket() override;

protected:
    vt::TicketBase &ticketBase() override { return m_ticket; }
    int lineCount() const override { return int(m_ticket.lines().size()); }
    void removeSelectedLine() override;
    void pickGoods() override;
    void enterQuantity() override;
    void enterPrice() override;
    void enterRate() override;
    void refreshTotals() override;
    vt::Money lastLineAmount() const override;
    vt::OpResult checkEntry(vt::Quantity *q) const override;
    void enterGoodsNumber(const QString &number, vt::Quantity q) override;
    void linesChanged(bool added) override;
    bool setTicketMember(const vt::TicketMember &m) override;
    void clearMember() override;

private:
    void memberFound(const vt::MemberRow &row);
    void enterGoodsItem(const vt::GoodsItem &goods, vt::Quantity q);

    vt::TicketRules m_rules;
    vt::SaleTicket m_ticket;
    QCheckBox *m_giftSwitch = nullptr;
    QLabel *m_monthly = nullptr;
};
