#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// "会员办卡押金管理查询": the card deposits paid and given back, read-only, paged, queried, exported and printed.
class TfrmMemYaRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemYaRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

protected:
    void afterLoad() override;
};
