#pragma once
#include "stock/Goods.h"
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
namespace vt { class TDM; }

// The goods field of the stock entry windows ("[回车/扫描]" with its browse button) and the
// read-only panel of the found goods record. Enter looks the text up; several matches open
// the pick list; services are refused with the window's message.
class TfrmGoodsPanel : public QWidget {
    Q_OBJECT
public:
    TfrmGoodsPanel(vt::TDM &dm, const QString &serviceMessage, QWidget *parent = nullptr);

    QLineEdit *goodsEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }
    // Asked before every lookup; false stops it (the window has said why).
    std::function<bool()> beforeLookup;

    const vt::GoodsRow &goods() const { return m_goods; }
    QString number() const;
    bool hasGoods() const { return !m_goods.isEmpty(); }
    // Runs the lookup on the field's text.
    void lookUp();
    // Forgets the goods and clears the field and the panel.
    void reset();

signals:
    void found();
    void lost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void browse();
    void take(const QString &number);
    void refuse(const QString &message);
    void showRow();

    vt::TDM &m_dm;
    QString m_serviceMessage;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_browse = nullptr;
    QList<QPair<QString, QLabel *>> m_values;
    vt::GoodsRow m_goods;
};
