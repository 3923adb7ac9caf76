/*
 * Declares the parameter window, which builds its controls in two tab builders and keeps each one
 * as a member pointer that starts null. Values move two ways: showLoaded() writes loaded values
 * into the controls, and form() and shownDevices() read them back out. The device tests work from
 * shownDevices(), so they run on unsaved edits. Port tests go through runPortTest(), and
 * setPortTestsEnabled() and setCardTestsEnabled() switch whole groups of test buttons on or off.
 */
#pragma once
#include "app/ParameterStore.h"
#include "devices/DeviceSettings.h"
#include "framework/OpResult.h"
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vt {

class IdCardReader;
class TDM;

// The parameter window (caption "系统参数"): business rules on the first tab, this
// workstation's devices on the second. Each input's objectName is the ParameterForm
// member it edits, so a refusal's field can be focused by name.
class TfrmParam : public QWidget {
    Q_OBJECT
public:
    // Only a reference to dm is kept, not a copy, so the TDM passed in must outlive the window.
    explicit TfrmParam(TDM &dm, QWidget *parent = nullptr);

    // Copies the loaded values into the controls.
    void showLoaded();
    ParameterForm form() const;
    // The devices as the window shows them, saved or not: the test buttons act on these.
    DeviceSettings shownDevices() const;

    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QWidget *buildBasicTab();
    QWidget *buildDeviceTab();
    void save();
    // Takes the name of a ParameterForm member, as a refusal reports it, and not a widget pointer.
    void focusField(const QString &field);
    void pickPrinter();

    void testPrint();
    void testCashDrawer();
    void testWriteCard();
    void testReadCard();
    void testCustomerDisplay();
    void toggleIdReader();
    // Port writes can wait for a device that does not answer; they run off the window's
    // thread and report their failure message when done.
    void runPortTest(std::function<OpResult()> work);
    // Each call switches a whole group of test buttons, so one call enables or disables every
    // port-based test, or every card-based test.
    void setPortTestsEnabled(bool on);
    void setCardTestsEnabled(bool on);

    // Control factories. Each one takes the objectName that ties the control to its ParameterForm
    // member, so the names passed here must match the form's member names exactly. edit() uses a
    // width of 70 unless a width is given.
    QLineEdit *edit(const QString &name, int width = 70);
    QCheckBox *check(const QString &name, const QString &caption);
    QComboBox *combo(const QString &name, const QStringList &items, bool editable = false);

    // The window does not own this object, and it must stay valid for the window's whole life.
    TDM &m_dm;
    // Like every widget pointer below, this starts null until the tab builders create the control.
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

    // 基本参数
    QButtonGroup *m_pointsMode = nullptr;
    QLineEdit *m_pointsAmount = nullptr;
    QLineEdit *m_pointsQty = nullptr;
    QCheckBox *m_allowDebt = nullptr;
    QLineEdit *m_debtLimit = nullptr;
    QCheckBox *m_introducer = nullptr;
    QLineEdit *m_introducerPoints = nullptr;
    QCheckBox *m_referral = nullptr;
    QLineEdit *m_referralPoints = nullptr;
    QButtonGroup *m_storedRule = nullptr;
    QCheckBox *m_storedLevelDiscount = nullptr;
    QCheckBox *m_storedTopUpBonus = nullptr;
    QCheckBox *m_countTopUpBonus = nullptr;
    QCheckBox *m_carryRemainder = nullptr;
    QButtonGroup *m_returnPrice = nullptr;
    QLineEdit *m_pageSize = nullptr;
    QLineEdit *m_till = nullptr;
    QCheckBox *m_warnStock = nullptr;
    QCheckBox *m_warnEvents = nullptr;
    QCheckBox *m_warnDebt = nullptr;
    QCheckBox *m_warnBalance = nullptr;
    QLineEdit *m_balanceLimit = nullptr;
    QCheckBox *m_warnBirthday = nullptr;
    QLineEdit *m_birthdayDays = nullptr;
    QCheckBox *m_warnExpiry = nullptr;
    QLineEdit *m_expiryDays = nullptr;
    QCheckBox *m_printSale = nullptr;
    QCheckBox *m_printReturn = nullptr;
    QCheckBox *m_printTopUp = nullptr;
    QLineEdit *m_copies = nullptr;
    QLineEdit *m_title1 = nullptr;
    QLineEdit *m_title2 = nullptr;
    QLineEdit *m_foot1 = nullptr;
    QLineEdit *m_foot2 = nullptr;
    QLineEdit *m_foot3 = nullptr;
    QCheckBox *m_promotion = nullptr;
    QButtonGroup *m_promotionMode = nullptr;
    QLineEdit *m_promotionRate = nullptr;
    QButtonGroup *m_promotionMember = nullptr;
    QCheckBox *m_filterNo = nullptr;
    QCheckBox *m_filterBarcode = nullptr;
    QCheckBox *m_filterAuxBarcode = nullptr;
    QCheckBox *m_filterName = nullptr;
    QCheckBox *m_filterPinyin = nullptr;

    // 外设参数
    QCheckBox *m_hasReceipt = nullptr;
    QComboBox *m_receiptType = nullptr;
    QLineEdit *m_receiptPrinterNo = nullptr;
    QComboBox *m_receiptFont = nullptr;
    QComboBox *m_receiptPort = nullptr;
    QLineEdit *m_receiptFeed = nullptr;
    QComboBox *m_receiptPaper = nullptr;
    QCheckBox *m_cashDrawer = nullptr;
    QCheckBox *m_hasCardRw = nullptr;
    QComboBox *m_cardRwType = nullptr;
    QComboBox *m_cardRwPort = nullptr;
    QComboBox *m_cardRwTrack = nullptr;
    QCheckBox *m_hasIdReader = nullptr;
    QComboBox *m_idReaderPort = nullptr;
    QComboBox *m_idReaderBaud = nullptr;
    QCheckBox *m_hasDisplay = nullptr;
    QComboBox *m_displayType = nullptr;
    QComboBox *m_displayPort = nullptr;
    QComboBox *m_displayBaud = nullptr;
    QCheckBox *m_hasLabelPrinter = nullptr;
    QComboBox *m_labelKind = nullptr;
    QComboBox *m_labelModel = nullptr;
    QComboBox *m_labelPort = nullptr;
    QComboBox *m_labelDpi = nullptr;

    // device tests
    QPushButton *m_testPrint = nullptr;
    QPushButton *m_testDrawer = nullptr;
    QPushButton *m_testWriteCard = nullptr;
    QPushButton *m_testReadCard = nullptr;
    QLineEdit *m_cardTest = nullptr;
    QPushButton *m_testDisplay = nullptr;
    QPushButton *m_testIdReader = nullptr;
    QLineEdit *m_idCardTest = nullptr;
    // Starts null, so there is no reader object until one is assigned.
    IdCardReader *m_idReader = nullptr;
};

} // namespace vt
