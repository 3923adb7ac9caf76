#pragma once
// What a cashier sees of a window: whether it fits, which texts it shows, which Alt keys
// it offers. Shared by the walk over every window and by tests of single dialogs.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QWidget>

namespace vt::test {

// A button is clipped when some widget between it and the window cuts it off; content
// that scrolls (inside a scroll area's viewport) may lie out of view.
inline QStringList clippedButtons(QWidget *window)
{
    QStringList problems;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QTabBar *>(b->parentWidget()))
            continue;
        for (QWidget *p = b->parentWidget(); p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
                break;
            if (qobject_cast<QToolBar *>(p))
                break;   // a tool bar's own layout; its overflow is checked below
            const QRect r(b->mapTo(p, QPoint(0, 0)), b->size());
            if (!p->rect().contains(r)) {
                problems << QStringLiteral("按钮「%1」被「%2」遮住").arg(b->text(), p->metaObject()->className());
                break;
            }
            if (p == window)
                break;
        }
    }
    // A tool bar too narrow for its buttons moves them into its overflow menu.
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (!bar->isVisible())
            continue;
        for (QAction *a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget *w = bar->widgetForAction(a);
            if (w && !w->isVisible())
                problems << QStringLiteral("工具栏按钮「%1」放不下").arg(a->text());
        }
    }
    return problems;
}

inline QString plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The texts of the window that are the program's words rather than data: captions, labels,
// buttons, group titles, tabs, tool-bar and menu entries, column headings, list choices and
// placeholders. Typed or loaded field contents and grid cells are data and left out.
inline QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    auto menuTexts = [&out](auto &&self, QMenu *m) -> void {
        out << m->title();
        for (QAction *a : m->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            out << a->text();
            if (a->menu())
                self(self, a->menu());
        }
    };
    if (root->isWindow())
        out << root->windowTitle();
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->isVisible() && w != root)
            continue;
        if (w->isWindow() && w != root)
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            out << plain(l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            out << b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            out << g->title();
        else if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                out << t->tabText(i);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            out << e->placeholderText();
        } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
            if (h->model() && h->orientation() == Qt::Horizontal)
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        out << h->model()->headerData(i, Qt::Horizontal).toString();
        }
        for (QAction *a : w->actions()) {
            if (a->isVisible() && !a->isSeparator())
                out << a->text();
            if (a->menu())
                menuTexts(menuTexts, a->menu());
        }
        if (auto *m = qobject_cast<QMenu *>(w))
            menuTexts(menuTexts, m);
    }
    out.removeAll(QString());
    return out;
}

// Latin words (two letters or more) in a text, leaving out mnemonics, file paths and the
// few names a Chinese shop uses as they are.
inline QStringList englishWords(const QString &text)
{
    static const QSet<QString> allowed{
        QStringLiteral("Excel"), QStringLiteral("EXCEL"), QStringLiteral("PDF"), QStringLiteral("ID"), QStringLiteral("IC"),
        QStringLiteral("NO"), QStringLiteral("COM"), QStringLiteral("LPT"), QStringLiteral("USB"), QStringLiteral("TCP"),
        QStringLiteral("HCE"), QStringLiteral("GHC"), QStringLiteral("ESC"), QStringLiteral("POS"), QStringLiteral("IP"),
        QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("vtbak"), QStringLiteral("SMTP"), QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"),
        QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("Ctrl"), QStringLiteral("Alt"),
        QStringLiteral("Shift"), QStringLiteral("Del"), QStringLiteral("Esc"), QStringLiteral("Enter"), QStringLiteral("Tab"),
        QStringLiteral("Space"), QStringLiteral("PgUp"), QStringLiteral("PgDown"), QStringLiteral("Home"), QStringLiteral("End"),
        // barcode standards go by these names in Chinese too
        QStringLiteral("Code"), QStringLiteral("EAN"), QStringLiteral("UPC"), QStringLiteral("QR"),
        // printer resolution, written "203dpi" on every label printer
        QStringLiteral("dpi"),
        // placeholders of the printed layouts, typed as they are
        QStringLiteral("DATE"), QStringLiteral("PAGE"), QStringLiteral("PAGES")};
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("[^\\s]*[/\\\\][^\\s]*")));  // paths and URLs
    t.remove(QRegularExpression(QStringLiteral("&(?=\\w)")));
    QStringList words;
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(t); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (!allowed.contains(w))
            words << w;
    }
    return words;
}

// Alt+letter keys offered twice by the visible buttons, labels and check boxes of one window.
inline QStringList duplicateMnemonics(QWidget *window)
{
    QMap<QChar, QStringList> owners;
    const QRegularExpression mark(QStringLiteral("&([^&\\s])"));
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            text = l->text();
        const auto m = mark.match(text);
        if (m.hasMatch())
            owners[m.captured(1).at(0).toUpper()] << text;
    }
    QStringList out;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            out << QStringLiteral("Alt+%1: %2").arg(it.key(), it.value().join(QStringLiteral(" / ")));
    return out;
}

} // namespace vt::test
