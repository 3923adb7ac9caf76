#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// "会员换卡信息": the card replacements, read-only, paged, queried, exported and printed.
class TfrmMemReRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemReRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

protected:
    void afterLoad() override;
};
