#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// The operation log list: read-only, paged, queried, exported and printed.
class TfrmLogInfoRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmLogInfoRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

protected:
    void openRow(int row) override;
};
