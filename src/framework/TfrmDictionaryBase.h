#pragma once
#include "members/Dictionaries.h"
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
namespace vt { class TDM; }

namespace vt {

// The small dictionary window: one name field (类型名称), a grid of the names, the status
// "总数量：" n "个" and the tool bar 添加/修改/删除/保存/取消/退出. Outside editing the field is
// read-only, 保存/取消 are off and 修改/删除 on when rows exist; while editing the opposite
// and the grid is locked. Esc closes. Saving and deleting go through the dictionary
// operations of the DictionaryKind the window is built with.
class TfrmDictionaryBase : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Browse, Adding, Modifying };
    TfrmDictionaryBase(TDM &dm, const DictionaryKind &kind, QWidget *parent = nullptr);

    const DictionaryKind &kind() const { return m_kind; }
    Mode mode() const { return m_mode; }

    void add();
    void modify();
    void remove();
    bool save();
    void cancel();

private:
    void reload(qint64 selectId = 0);
    void showCurrent();
    void setMode(Mode m);
    qint64 currentId() const;

    TDM &m_dm;
    DictionaryKind m_kind;
    Mode m_mode = Mode::Browse;
    QList<DictionaryEntry> m_rows;
    QTableWidget *m_grid;
    QLineEdit *m_name;
    QLabel *m_status;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_save;
    QAction *m_cancel;
    QAction *m_exit;
};

} // namespace vt
