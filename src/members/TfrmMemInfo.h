#pragma once
#include "devices/IdCardReader.h"
#include "framework/widgets/RecordBinder.h"
#include <QDialog>
#include <QVariantMap>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
namespace vt { class TDM; }

// "会员信息": the record editor of one member, opened modally by the member list on a new
// row of a chosen card type or on an existing row. Every rule of a save is the member
// operations'; the editor shows their messages and focuses the field they name.
class TfrmMemInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemInfo(vt::TDM &dm, QWidget *parent = nullptr);
    ~TfrmMemInfo() override;

    // A new row with the defaults of a new member of card type `type` ("" leaves it open).
    void startNew(const QString &type);
    // Loads the member with this ID for editing; false when it is gone.
    bool editRow(qint64 id);
    // The list allows saving only while its 修改 is visible and enabled; the walk-in
    // member is never saved. Without saving the editor is read-only.
    void setSaveAllowed(bool allowed);

    bool isNew() const { return m_isNew; }
    bool savedAny() const { return m_savedAny; }
    bool lastSaveOk() const { return m_lastSaveOk; }
    qint64 lastSavedId() const { return m_lastSavedId; }
    vt::ui::RecordBinder &binder() { return m_binder; }
    QString photoPath() const { return m_photoPath; }
    QByteArray photoBytes() const { return m_image; }

    // "保存并添加下一个(&N)": true when the row was stored (a new row is then started).
    bool saveAndNext();
    // "保存(&S)": the same, closing the editor after a successful save.
    bool saveAndClose();
    // "选择照片" with a file chosen by the caller (the button asks with a file dialog).
    void choosePhoto(const QString &file);
    void clearPhoto();

    // Window tests stand in for the file dialogs: the hook gets whether a file is to be
    // saved and the proposed name, and returns the path (a null QString cancels).
    using FileHook = std::function<QString(bool save, const QString &proposed)>;
    static void setFileHook(FileHook hook);

    // Size of the shown picture inside a box: the box height, narrowed until the width
    // the aspect ratio (ratioW:ratioH) gives fits the box width.
    static QSize photoDisplaySize(const QSize &box, double ratioW, double ratioH);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillChoices();
    void loadRow(const QVariantMap &row);
    bool isWalkIn() const;      // the stored walk-in member, never edited
    void applyEditable();
    void runExpiryRule();
    void showPhoto();
    void showImage(const QByteArray &bytes);
    void savePhotoAs();
    void viewPhoto();
    void askPassword();
    void writeCard();
    void pickShop();
    void pickIntroducer(bool checkLoop, QWidget *anchor);
    void updateDefaultButton(QWidget *now);
    QVariantMap currentValues() const;

    vt::TDM &m_dm;
    vt::ui::RecordBinder m_binder;
    QVariantMap m_row;          // the row as loaded or defaulted
    qint64 m_id = 0;
    bool m_isNew = true;
    bool m_saveAllowed = true;
    bool m_loading = false;
    bool m_savedAny = false;
    bool m_lastSaveOk = false;
    qint64 m_lastSavedId = 0;
    QString m_oldNumber, m_oldCard, m_oldName;
    QString m_photoPath;        // 照片
    QByteArray m_image;         // IMAGE
    QVariant m_password;        // 密码 as stored, or the new text when changed
    bool m_passwordChanged = false;
    QString m_baseTitle;
    vt::IdCardReader m_idReader;

    QLineEdit *m_number, *m_card, *m_name, *m_status, *m_shop;
    QComboBox *m_type, *m_level, *m_paper, *m_sex;
    vt::ui::NullableDateEdit *m_birth, *m_expiry;
    QCheckBox *m_autoLevel, *m_limited;
    QLineEdit *m_introNumber, *m_introCard, *m_introName;
    QLabel *m_photo;
    QMenu *m_photoMenu;
    QPushButton *m_saveNext, *m_save, *m_cancel, *m_passwordButton, *m_writeCard;
    QPushButton *m_choosePhoto, *m_clearPhoto;
    QToolButton *m_shopPick, *m_introNumberPick, *m_introCardPick, *m_introNamePick;
};
