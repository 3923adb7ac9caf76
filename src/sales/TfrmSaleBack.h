#pragma once
#include "sales/PostReturn.h"
#include "sales/ReturnTicket.h"
#include "sales/TfrmTicketWindow.h"

// "商品退售管理": takes goods back from a member or the walk-in member, typed one by one
// or as a whole earlier sale ticket by its number, refunds them in cash or onto the card
// (TfrmSaleBackJZ) and posts the return; every command has its key, as on the till.
class TfrmSaleBack : public TfrmTicketWindow {
    Q_OBJECT
public:
    explicit TfrmSaleBack(vt::TDM &dm, vt::CommandHost *host = nullptr, QWidget *parent = nullptr);
    ~TfrmSaleBack() override;

    const vt::ReturnTicket &ticket() const { return m_ticket; }
    // Besides the common panels: "上一退单应退", "上一退单付现", "上一退单返卡".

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

private:
    void memberFound(const vt::MemberRow &row);

    vt::PricingRules m_rules;
    vt::ReturnTicket m_ticket;
};
