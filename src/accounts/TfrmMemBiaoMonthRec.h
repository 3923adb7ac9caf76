/*
 * Declares the monthly-package query window, a TfrmAccountRec built from a static list config.
 */
#pragma once
#include "accounts/TfrmAccountRec.h"

// "会员包月查询": the monthly packages sold.
class TfrmMemBiaoMonthRec : public vt::TfrmAccountRec {
    Q_OBJECT
public:
    explicit TfrmMemBiaoMonthRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();
};
