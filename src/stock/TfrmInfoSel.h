#pragma once
#include "stock/GoodsLookup.h"
#include <QDialog>
#include <QString>

namespace vt { class TDM; }

class TfrmInfoSelPrivate;

// The goods pick list ("信息选择"). It opens on the caller's condition; typing into its
// search field looks the text up with FindGoodsSql instead. Its answer is "<NONE>", the
// chosen 编号, or in multiple selection the chosen numbers in the order picked, joined by "|".
class TfrmInfoSel : public QDialog {
    Q_OBJECT
public:
    enum class Selection { Single, Multiple };
    static inline const QString kNone = QStringLiteral("<NONE>");

    TfrmInfoSel(vt::TDM &dm, const vt::GoodsQuery &condition, Selection selection = Selection::Single,
                QWidget *parent = nullptr);
    ~TfrmInfoSel() override;

    // "全选择" and "全反选" are hidden unless a caller wants them (multiple selection only).
    void setSelectAllButtonsVisible(bool visible);
    QString answer() const;

    // Opens modally just below `anchor` and returns the answer.
    static QString pick(vt::TDM &dm, const vt::GoodsQuery &condition, QWidget *anchor,
                        Selection selection = Selection::Single, bool selectAllButtons = false);
    // The number a caller handling one item takes: the text before the first "|"; empty for "<NONE>".
    static QString firstNumber(const QString &answer);
    // The goods a typed term names: the only item `query` finds, or the one picked from the
    // list when it finds several; empty when it finds none (*found false) or none is
    // picked. Throws DbError.
    static QString oneOf(vt::TDM &dm, const vt::GoodsQuery &query, QWidget *anchor, bool *found);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open(const vt::GoodsQuery &condition);
    void choose();
    void selectAll();
    TfrmInfoSelPrivate *d;
};
