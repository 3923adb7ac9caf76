#pragma once
#include "framework/OpResult.h"
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QLayout;
class QTableWidget;
class QVBoxLayout;

namespace vt {

// The shell of the windows that edit a short list in place: the tool bar
// 添加/修改/删除/保存/取消/退出 (text only), the window's fields, a grid of the rows and a status
// bar label with the count. Browsing, the fields are locked, 保存/取消 off and 修改/删除 on when
// rows exist; while a row is being added or modified the opposite, and the grid is locked so
// the row being edited cannot change under the form.
//
// `Window` is QWidget or QDialog (instantiated for both); a plain widget gets Esc to close,
// a dialog already has it. The subclass makes the grid and its fields, lays them out with addBody(), then calls
// reload() once its hooks can run.
template <class Window = QWidget>
class TfrmEditListBase : public Window {
public:
    enum class Mode { Browse, Adding, Modifying };
    Mode mode() const { return m_mode; }

    // 添加 while a row is pending saves it first; a refusal keeps the pending row.
    void add();
    void modify();
    void remove();
    bool save();
    void cancel();

protected:
    // `statusFormat` holds %1 for the number of rows.
    TfrmEditListBase(const QString &title, const QString &statusFormat, QWidget *parent);
    // Makes the grid of the rows; called where it belongs in the tab order (before reload()).
    QTableWidget *createGrid(const QStringList &columns);

    // Adds to the area between the tool bar and the status bar, top to bottom.
    void addBody(QWidget *w, int stretch = 0);
    void addBody(QLayout *l, int stretch = 0);
    QTableWidget *grid() const { return m_grid; }

    // Reads the rows again, selects the one with `selectId` (else the first) and browses.
    void reload(qint64 selectId = 0);
    void showCurrent();
    // The grid's current row if it is one of the rows read, else -1.
    int currentRow() const;
    qint64 currentId() const;

    // --- what each window supplies ---
    // Reads the rows into the window's list and returns how many; may throw DbError.
    virtual qsizetype loadRows() = 0;
    virtual void clearRows() = 0;
    virtual QStringList rowCells(int row) const = 0;
    virtual qint64 rowId(int row) const = 0;
    // Shows the row in the fields; -1 empties them.
    virtual void showRow(int row) = 0;
    virtual void setFieldsEditable(bool editing) = 0;
    // Fills the fields for a new row and sets the focus, before they unlock. A DbError
    // (what a new row needs cannot be read) is shown and stays browsing.
    virtual void fillNewRow() = 0;
    // After the current row's fields unlocked for modifying.
    virtual void beginModify() = 0;
    // Saves the edited row (currentId() when modifying); on success *savedId is its id. A
    // refusal with a message is shown and focuses fieldFor(field); one without a message
    // (the user backed out of a question) leaves the row open silently.
    virtual OpResult saveRow(bool adding, qint64 *savedId) = 0;
    virtual QWidget *fieldFor(const QString &field) const = 0;
    virtual bool confirmRemove(int row);
    virtual OpResult removeRow(qint64 id) = 0;
    virtual void cancelled() {}

private:
    void setMode(Mode m);

    Mode m_mode = Mode::Browse;
    qsizetype m_count = 0;
    QString m_statusFormat;
    QVBoxLayout *m_top;
    QTableWidget *m_grid = nullptr;
    QLabel *m_status;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_save;
    QAction *m_cancel;
    QAction *m_exit;
};

extern template class TfrmEditListBase<QWidget>;
extern template class TfrmEditListBase<QDialog>;

// The usual case: the rows are a list of `Row`s, each with its `id`, read in one call.
template <class Row, class Window = QWidget>
class TfrmRowsEditBase : public TfrmEditListBase<Window> {
protected:
    using TfrmEditListBase<Window>::TfrmEditListBase;

    // Reads the rows; may throw DbError.
    virtual QList<Row> readRows() = 0;
    const QList<Row> &rows() const { return m_rows; }

    qsizetype loadRows() override
    {
        m_rows = readRows();
        return m_rows.size();
    }
    void clearRows() override { m_rows.clear(); }
    qint64 rowId(int row) const override { return m_rows[row].id; }

private:
    QList<Row> m_rows;
};

} // namespace vt
