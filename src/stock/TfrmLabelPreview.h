#pragma once
#include "stock/LabelLayout.h"
#include <QDialog>
#include <QStringList>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;

namespace vt { class TDM; }

// Preview of the barcode labels of some goods, with printing, PDF and the label designer.
// The layout comes from Param/bar.json (defaults when there is none).
class TfrmLabelPreview : public QDialog {
    Q_OBJECT
public:
    TfrmLabelPreview(vt::TDM &dm, const QStringList &goodsNumbers, QWidget *parent = nullptr);
    ~TfrmLabelPreview() override;

    bool savePdf(const QString &file, QString *error);
    const vt::LabelLayout &layout() const { return m_layout; }
    int labelCount() const { return int(m_goods.size()); }
    // Goods whose codes cannot be drawn, as shown to the operator when the preview opens.
    const QStringList &refused() const { return m_refused; }
    // Goods whose codes do not fit the barcode area at a readable width on the label printer.
    const QStringList &cramped() const { return m_cramped; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void design();
    void print();
    void updateStatus();

    vt::TDM &m_dm;
    QStringList m_numbers;
    vt::LabelLayout m_layout;
    QList<vt::LabelGoods> m_goods;
    QStringList m_refused;
    QStringList m_cramped;
    int m_dpi = 203;            // the label printer's resolution
    QString m_problem;          // layout or database trouble to show once shown
    bool m_shownOnce = false;
    QPrinter *m_printer;
    QPrintPreviewWidget *m_preview;
    QLabel *m_status;
};
