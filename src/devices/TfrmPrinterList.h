#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

namespace vt {

// Modal list of the installed system printers. A click or Enter on an entry accepts the
// dialog with the entry's zero-based index as text; Esc closes it without a choice.
class TfrmPrinterList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrinterList(const QStringList &printers, QWidget *parent = nullptr);

    // The chosen index as text ("0", "1" …); empty when nothing was chosen.
    QString choice() const { return m_choice; }

    // Names of the printers the system offers.
    static QStringList availablePrinterNames();
    // Shows the list for the system printers (or `printers` when given); with none
    // installed shows the error instead. Returns the chosen index as text, or empty.
    static QString pick(QWidget *parent, const QStringList &printers = availablePrinterNames());

    static QString noPrinterMessage();

private:
    void choose(QListWidgetItem *item);

    QListWidget *m_list;
    QString m_choice;
};

} // namespace vt
