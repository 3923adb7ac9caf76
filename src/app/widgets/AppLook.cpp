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
#include <QHash>
#include <QProxyStyle>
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

// Alt pressed and released alone moves into the menu bar, whatever the platform's style says.
class MenuKeysStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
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

// Texts of Qt's file dialogs that its own Chinese translation (6.4) leaves in English.
class FileDialogWords : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QString, QString> words{
            {QStringLiteral("Folder"), QStringLiteral("文件夹")},
            {QStringLiteral("File Folder"), QStringLiteral("文件夹")},
            {QStringLiteral("File"), QStringLiteral("文件")},
            {QStringLiteral("%1 File"), QStringLiteral("%1 文件")},
            {QStringLiteral("Drive"), QStringLiteral("驱动器")},
            {QStringLiteral("Unknown"), QStringLiteral("未知")},
            {QStringLiteral("Shortcut"), QStringLiteral("快捷方式")},
        };
        const QLatin1String ctx(context);
        if (ctx != QLatin1String("QAbstractFileIconProvider") && ctx != QLatin1String("QFileIconProvider")
            && ctx != QLatin1String("QFileSystemModel"))
            return {};
        return words.value(QString::fromUtf8(source));
    }
};

void loadChinese(QApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qt = new QTranslator(&app);
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(qt);
        g_translated = true;
        // Installed last, asked first; it answers only the words above.
        QApplication::installTranslator(new FileDialogWords(&app));
    } else {
        delete qt;
    }
}

} // namespace

void preferChineseDates()
{
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty() && !all.startsWith("zh")) {
        // LC_ALL would override LC_TIME: its value becomes the general default instead.
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    const QByteArray time = qgetenv("LC_ALL").isEmpty() ? qgetenv("LC_TIME") : qgetenv("LC_ALL");
    const QByteArray lang = time.isEmpty() ? qgetenv("LANG") : time;
    if (!lang.startsWith("zh"))
        qputenv("LC_TIME", "zh_CN.UTF-8");
}

void setupApplication(QApplication &app)
{
    initIconResources();
    chooseFont();
    loadChinese(app);
    // The platform's native dialogs would not take Qt's translation.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setWindowIcon(programIcon());
    app.installEventFilter(new EnterPressesButton(&app));
    app.setStyle(new MenuKeysStyle);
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
