#pragma once
#include "stock/LabelLayout.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace vt { class TDM; }

// "设计标签": paper, label grid, barcode and printed fields of the label layout, with a
// sample label drawn as it will print. 保存 writes Param/bar.json.
class TfrmLabelDesign : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLabelDesign(vt::TDM &dm, QWidget *parent = nullptr);

    vt::LabelLayout layout() const;
    void setLayout(const vt::LabelLayout &layout);
    // Checks and writes the layout; shows the reason and returns false when it cannot.
    bool save();

private:
    void addTextRow(const vt::LabelText &t);
    void refreshSample();

    vt::TDM &m_dm;
    bool m_filling = false;
    QDoubleSpinBox *m_pageW, *m_pageH, *m_marginL, *m_marginT;
    QDoubleSpinBox *m_labelW, *m_labelH, *m_gapX, *m_gapY;
    QSpinBox *m_columns;
    QCheckBox *m_border;
    QComboBox *m_kind, *m_codeField;
    QDoubleSpinBox *m_codeX, *m_codeY, *m_codeW, *m_codeH;
    QCheckBox *m_showCode;
    QSpinBox *m_codeFont;
    QTableWidget *m_texts;
    QLabel *m_sample;
    QLabel *m_fit;
    int m_dpi = 203;            // the label printer's resolution
};
