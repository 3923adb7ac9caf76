#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// "会员注销信息": the cancellations and their undoing, read-only, paged, queried, exported and printed.
class TfrmZMemRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmZMemRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

protected:
    void afterLoad() override;
};
