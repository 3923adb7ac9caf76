#pragma once
#include "framework/TfrmListBase.h"

namespace vt {

class TDM;

// The read-only account lists (count top-ups, packages, points gifts): paged, queried,
// exported and printed; Esc closes; Excel and print need rows.
class TfrmAccountRec : public TfrmListBase {
    Q_OBJECT
public:
    TfrmAccountRec(TDM &dm, const ListConfig &config, const QString &name, const QString &caption,
                   QWidget *parent = nullptr);

protected:
    void afterLoad() override;
};

} // namespace vt
