#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// "会员充值查询": the stored-value top-ups, read-only, paged, queried, exported and printed.
class TfrmMemHZRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemHZRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

protected:
    void afterLoad() override;
};
