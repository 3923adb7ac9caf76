#pragma once
#include "framework/widgets/RecordBinder.h"
#include "stock/Goods.h"
#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vt { class TDM; }

// "商品信息": the record editor of one goods item, opened modally by the goods list on a
// new row of a chosen attribute or on an existing row. Every rule of a save is the goods
// operations'; the editor shows their messages and focuses the field they name. A barcode
// scanner may type into the number and barcode fields: its Enter moves on, never saves.
class TfrmSpInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpInfo(vt::TDM &dm, QWidget *parent = nullptr);

    // A new row of the attribute, with the defaults of new goods; `carry` holds the 类型
    // and 供应商 a previous save hands on.
    void startNew(const QString &attribute, const vt::GoodsRow &carry = {});
    // Loads the goods with this ID for editing; false when they are gone.
    bool editRow(qint64 id);
    // The list allows saving only while its 修改 is visible and enabled; without the
    // purchase-price right nothing is saved. Without saving the editor is read-only.
    void setSaveAllowed(bool allowed);

    bool isNew() const { return m_isNew; }
    bool savedAny() const { return m_savedAny; }
    qint64 lastSavedId() const { return m_lastSavedId; }
    vt::ui::RecordBinder &binder() { return m_binder; }

    // "保存并添加下一个(&N)": true when the row was stored (a new row is then started).
    bool saveAndNext();
    // "保存(&S)": the same, closing the editor after a successful save.
    bool saveAndClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillChoices();
    void loadRow(const QVariantMap &row);
    void applyEditable();
    // The category choices of the attribute and the fields a service has no use for.
    void applyAttributeRules(bool fromOperator);
    void nameChanged();

    vt::TDM &m_dm;
    vt::ui::RecordBinder m_binder;
    QVariantMap m_row;            // the row as loaded or defaulted
    qint64 m_id = 0;
    bool m_isNew = true;
    bool m_saveAllowed = true;
    bool m_loading = false;
    bool m_savedAny = false;
    qint64 m_lastSavedId = 0;
    QHash<QString, QLabel *> m_labels;

    QLineEdit *m_number, *m_barcode, *m_aux, *m_name, *m_pinyin;
    QComboBox *m_attribute, *m_class, *m_area, *m_pos, *m_provider;
    QPlainTextEdit *m_remark;
    QPushButton *m_saveNext, *m_save, *m_cancel;
};
