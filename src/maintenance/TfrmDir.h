#pragma once
#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

// "备份文件保存路径": a folder tree with quick places, a path field, 打开/取消.
class TfrmDir : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDir(const QString &start = QString(), QWidget *parent = nullptr);
    // The accepted folder, with a trailing "/".
    QString path() const { return m_chosen; }
    QLineEdit *pathEdit() const { return m_path; }

    // Opens the chooser; empty when cancelled.
    static QString choose(QWidget *parent, const QString &start);

private:
    void go(const QString &dir);
    void open();

    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QLineEdit *m_path;
    QString m_chosen;
};
