#pragma once
#include "TfrmMoney.h"

// "交班信息": the current operator's funds totals over the shift's dates.
class TfrmBanMoney : public TfrmMoney {
    Q_OBJECT
public:
    explicit TfrmBanMoney(vt::TDM &dm, QWidget *parent = nullptr);
    // Takes the operator again (another one may have logged in) and computes.
    void setOperator(const QString &name);
};
