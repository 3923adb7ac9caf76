#include "AppLook.h"
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

static void initIconResources()
{
    // The icons live in a static library: make sure the linker keeps them.
    static const bool once = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(once);
}

namespace vt::ui {

namespace {

bool g_translated = false;

// A push button outside a dialog ignores Enter; the shop's staff expect Enter to press the
// focused button everywhere, as Space does.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            return false;
        if (k->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *b = qobject_cast<QPushButton *>(watched);
        if (!b || !b->isEnabled() || !b->isVisible() || b->autoDefault() || qobject_cast<QDialog *>(b->window()))
            return false;
        if (k->isAutoRepeat())
            return true;
        b->click();
        return true;
    }
};

void chooseFont()
{
    // Without a CJK font Qt draws empty boxes and says nothing.
    for (const QString &family : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}) {
        if (QFontDatabase::families().contains(family)) {
            QFont f(family);
            f.setPointSize(10);
            QApplication::setFont(f);
            return;
        }
    }
}

void loadChinese(QApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qt = new QTranslator(&app);
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(qt);
        g_translated = true;
    } else {
        delete qt;
    }
}

} // namespace

void setupApplication(QApplication &app)
{
    initIconResources();
    chooseFont();
    loadChinese(app);
    // The platform's native dialogs would not take Qt's translation.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setWindowIcon(programIcon());
    app.installEventFilter(new EnterPressesButton(&app));
}

bool chineseTranslationLoaded()
{
    return g_translated;
}

QIcon programIcon()
{
    return commandIcon(QStringLiteral("app"));
}

QIcon commandIcon(const QString &name)
{
    initIconResources();
    const QString file = QStringLiteral(":/icons/%1.svg").arg(name);
    return QIcon(QFile::exists(file) ? file : QStringLiteral(":/icons/command.svg"));
}

} // namespace vt::ui
