/*
 * Declares the count top-up list window on TfrmAccountRec.
 */
#pragma once
#include "accounts/TfrmAccountRec.h"

// "会员充次信息": the count top-ups.
class TfrmMemHDRec : public vt::TfrmAccountRec {
    Q_OBJECT
public:
    explicit TfrmMemHDRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();
};
