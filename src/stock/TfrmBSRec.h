#pragma once
#include "framework/TfrmListBase.h"

namespace vt { class TDM; }

// "商品报损管理": the write-offs with sums, the entry window and the quantity correction.
class TfrmBSRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmBSRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

    void addLines();
    // Asks for the new quantity of the current row and corrects it.
    void modifyCurrent();
    // Corrects the current row to the answer of the input box (empty: nothing happens).
    void correctCurrent(const QString &answer);

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    vt::TDM &m_dm;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
};
