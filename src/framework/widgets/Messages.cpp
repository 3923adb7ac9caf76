#include "Messages.h"
#include "Questions.h"
#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace vt::ui {

namespace {

MessageHook &hook()
{
    static MessageHook h;
    return h;
}

Answer g_lastDefault = Answer::Yes;

Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

// One key as it was typed, to be typed again after the box.
struct TypedKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Types the kept keys into the focused field, one scan (up to its Enter) at a time; the
// next scan follows once the event loop has run, so a box the first one opens holds it.
void retype(std::shared_ptr<std::vector<TypedKey>> keys)
{
    if (keys->empty())
        return;
    QTimer::singleShot(0, qApp, [keys] {
        QWidget *target = QApplication::focusWidget();
        while (!keys->empty()) {
            const TypedKey k = keys->front();
            keys->erase(keys->begin());
            if (target) {
                QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
                QApplication::sendEvent(target, &release);
            }
            if (k.key == Qt::Key_Return || k.key == Qt::Key_Enter) {
                retype(keys);
                return;
            }
        }
    });
}

// Watches the keys meant for one box while it is up: Y/N answer a question, typed
// characters and the Enter that ends them are kept for the field behind the box.
class BoxKeys : public QObject {
public:
    explicit BoxKeys(QMessageBox *box) : m_box(box) { qApp->installEventFilter(this); }
    ~BoxKeys() override { qApp->removeEventFilter(this); }
    std::vector<TypedKey> kept;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (w != m_box && !m_box->isAncestorOf(w)))
            return false;
        auto *k = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Plain characters are ours, not the shortcuts of the windows behind.
            if (isCharacter(k)) {
                event->accept();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::KeyRelease)
            return isCharacter(k) || isEnter(k);
        if (isEnter(k) && m_scanning) {
            // The scanner's Enter: the scan is complete and kept; the box stays.
            kept.push_back({k->key(), k->modifiers(), k->text()});
            m_scanning = false;
            return true;
        }
        if (!isCharacter(k))
            return false;
        const QChar c = k->text().at(0).toUpper();
        if (!m_scanning && (c == QLatin1Char('Y') || c == QLatin1Char('N'))) {
            if (QAbstractButton *b = m_box->button(c == QLatin1Char('Y') ? QMessageBox::Yes : QMessageBox::No)) {
                b->click();
                return true;
            }
        }
        kept.push_back({k->key(), k->modifiers(), k->text()});
        m_scanning = true;
        return true;
    }

private:
    static bool isEnter(const QKeyEvent *k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }
    static bool isCharacter(const QKeyEvent *k)
    {
        // Space stays the button's own key.
        return !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !k->text().isEmpty() &&
               k->text().at(0).isPrint() && !k->text().at(0).isSpace();
    }
    QMessageBox *m_box;
    bool m_scanning = false;
};

Answer ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (icon == QMessageBox::Question)
        g_lastDefault = answerOf(defaultButton);
    if (hook())
        return hook()(icon, caption, text);

    const std::unique_ptr<QMessageBox> box = makeMessageBox(parent, icon, caption, text, buttons, defaultButton);
    // Esc gives the default when it is No (a destructive question), else the box's own escape.
    if (defaultButton == QMessageBox::No)
        box->setEscapeButton(QMessageBox::No);
    auto keys = std::make_shared<std::vector<TypedKey>>();
    Answer a;
    {
        BoxKeys watch(box.get());
        a = answerOf(box->exec());
        *keys = std::move(watch.kept);
    }
    retype(keys);
    return a;
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
    // The platform's own button texts may be English; the shop's staff read Chinese.
    if (auto *b = box->button(QMessageBox::Ok)) b->setText(QStringLiteral("确定"));
    if (auto *b = box->button(QMessageBox::Cancel)) b->setText(QStringLiteral("取消"));
    if (auto *b = box->button(QMessageBox::Yes)) b->setText(QStringLiteral("是(Y)"));
    if (auto *b = box->button(QMessageBox::No)) b->setText(QStringLiteral("否(N)"));
    box->setDefaultButton(defaultButton);
    // A message box sizes itself to its text; the title bar would cut a longer caption.
    // Room for the caption plus the title bar's icon and buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int wanted = box->fontMetrics().horizontalAdvance(caption) * 6 / 5 + 140;
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

void setMessageHook(MessageHook h) { hook() = std::move(h); }
bool hasMessageHook() { return static_cast<bool>(hook()); }

void showError(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showWarning(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showInfo(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == Answer::Yes;
}

bool askDestructive(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == Answer::Yes;
}

Answer lastQuestionDefault()
{
    return g_lastDefault;
}

bool askOkCancel(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok) == Answer::Ok;
}

MessageRecorder::MessageRecorder(Answer defaultAnswer)
    : m_default(defaultAnswer), m_previous(hook())
{
    setMessageHook([this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
        m_entries.push_back({icon, caption, text});
        if (icon != QMessageBox::Question)
            return Answer::Ok;
        if (m_answers.empty())
            return m_default;
        Answer a = m_answers.front();
        m_answers.erase(m_answers.begin());
        return a;
    });
}

MessageRecorder::~MessageRecorder() { setMessageHook(m_previous); }

} // namespace vt::ui
