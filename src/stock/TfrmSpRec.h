#pragma once
#include "framework/TfrmListBase.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "商品档案": the goods list with its attribute and category tree, stock and purchase sums,
// the goods editor for new and changed goods, deletion, 清仓 (all stock to zero), 注销 and
// 恢复 of the selected rows, Excel export and import, the printed list and barcode labels. Two variants
// manage only active goods ("商品注销管理", offering 注销) or only cancelled ones
// ("商品注销恢复管理", offering 恢复).
class TfrmSpRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    enum class Variant { All, CancelGoods, RestoreGoods };

    explicit TfrmSpRec(vt::TDM &dm, Variant variant = Variant::All, QWidget *parent = nullptr);
    static vt::ListConfig listConfig(const vt::TDM &dm, Variant variant);

    Variant variant() const { return m_variant; }

    // The commands (tool bar, tree and tests).
    void addGoods(const QString &attribute);
    void modifyCurrent();
    void deleteCurrent();
    void clearStock();
    // Recomputes the 拼音简码 left as the earlier automatic code; tells how many changed.
    void recomputePinyin();
    void setSelectedCancelled(bool cancelled);
    void importExcel();
    // "打印标签": the labels of the selected rows when two or more are selected, else of the
    // whole current filter. "设计标签": the label layout.
    void printLabels();
    void designLabels();
    // 编号 of every row of the current filter, in list order. Throws DbError.
    QStringList filterNumbers() const;
    void showTreeNode(QTreeWidgetItem *item);
    // IDs of the selected rows in selection order (the current row when none is selected).
    QList<qint64> selectedIds() const;

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    void fillTree();
    void editRow(int row);
    void updateRowActions();

    vt::TDM &m_dm;
    Variant m_variant;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_clear = nullptr;
    QAction *m_recode = nullptr;
    QAction *m_cancel = nullptr;
    QAction *m_restore = nullptr;
    QAction *m_import = nullptr;
    QAction *m_labels = nullptr;
    QAction *m_printLabels = nullptr;
    QAction *m_designLabels = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    QTreeWidgetItem *m_goodsRoot = nullptr;
    QTreeWidgetItem *m_serviceRoot = nullptr;
};
