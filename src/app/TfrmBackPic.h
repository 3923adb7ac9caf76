#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
namespace vt { class DataFolder; class TDM; }

// Chooses the main window's background picture; the path is kept in param.ini.
class TfrmBackPic : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBackPic(vt::TDM &dm, QWidget *parent = nullptr);
    // The picture chosen in this session, empty when none was chosen.
    QString chosen() const { return m_chosen; }
    bool useDefault();
    bool useFile(const QString &file);
    // Writes the program's default picture (Param/definebackground.jpg) when the folder has
    // none, as an installation would have left it; false when it cannot be written.
    static bool installDefaultPicture(const vt::DataFolder &folder);

private:
    void show(const QString &file);
    QString defaultPicture() const;
    vt::TDM &m_dm;
    QLineEdit *m_path;
    QLabel *m_picture;
    QString m_chosen;
};
