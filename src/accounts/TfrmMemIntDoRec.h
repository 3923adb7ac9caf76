#pragma once
#include "accounts/TfrmAccountRec.h"

// "会员积分送礼查询": the points deducted and the gifts given.
class TfrmMemIntDoRec : public vt::TfrmAccountRec {
    Q_OBJECT
public:
    explicit TfrmMemIntDoRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();
};
