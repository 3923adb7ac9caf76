/*
 * Lets the operator pick the main window's background picture and stores its path under the
 * VANTOR/IMAGE item of the workstation settings file reached through TDM::ini(). When the data
 * folder's parameter directory has no default picture, one is drawn and saved, so the default
 * button and the constructor's fallback have a file to point at once that write succeeds. The
 * constructor installs the default, replaces a stored path that no longer names a file, and
 * previews the current picture. useFile checks, stores, previews and remembers a choice, and
 * useDefault sends the default file through the same route.
 */
#include "TfrmBackPic.h"
#include "TDM.h"
#include "framework/widgets/Messages.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <tuple>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("VANTOR");
const QString kKey = QStringLiteral("IMAGE");

// Path of the default picture: the parameter directory followed directly by a fixed file name,
// with no separator added here.
QString defaultPictureOf(const vt::DataFolder &folder)
{
    return folder.paramDir() + QStringLiteral("definebackground.jpg");
}

// A calm blue backdrop in the colours of the main window, drawn rather than shipped.
QImage drawDefaultPicture()
{
    // Fixed 1366 by 768 canvas; RGB32 has no alpha, so the gradient fill covers every pixel before
    // the glows are blended on top.
    QImage image(1366, 768, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, image.width(), image.height());
    sky.setColorAt(0, QColor(0x4a, 0x86, 0xc0));
    sky.setColorAt(1, QColor(0x1d, 0x45, 0x72));
    p.fillRect(image.rect(), sky);
    // Three soft glows, each given as a centre (x, y) and radius r; alpha 40 at the centre fading
    // to 0 at the rim keeps them faint over the gradient.
    for (const auto &[x, y, r] : {std::tuple{1100, 140, 420}, std::tuple{250, 700, 520}, std::tuple{820, 620, 260}}) {
        QRadialGradient glow(x, y, r);
        glow.setColorAt(0, QColor(255, 255, 255, 40));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(glow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    // The painter is ended before the image is returned and saved.
    p.end();
    return image;
}
}

bool TfrmBackPic::installDefaultPicture(const vt::DataFolder &folder)
{
    const QString file = defaultPictureOf(folder);
    // An existing file is left as it is, so a picture already stored under that name is never
    // overwritten.
    if (QFileInfo(file).isFile())
        return true;
    // Creates the parameter directory first; false when either the directory or the JPEG at
    // quality 90 cannot be written.
    return QDir().mkpath(folder.paramDir()) && drawDefaultPicture().save(file, "JPG", 90);
}

TfrmBackPic::TfrmBackPic(vt::TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("背景图设置"));
    setObjectName(QStringLiteral("TfrmBackPic"));
    m_path = new QLineEdit(this);
    m_path->setReadOnly(true);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(480, 300);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::Box);
    auto *choose = new QPushButton(QStringLiteral("选择背景图"), this);
    auto *byDefault = new QPushButton(QStringLiteral("默认背景图"), this);
    auto *close = new QPushButton(QStringLiteral("退出设置"), this);
    choose->setObjectName(QStringLiteral("btnChoose"));
    byDefault->setObjectName(QStringLiteral("btnDefault"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(byDefault);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_picture);
    lay->addWidget(m_path);
    lay->addLayout(buttons);

    // The file dialog opens at the current path; a cancelled dialog returns an empty string and
    // changes nothing.
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择背景图"), m_path->text(),
                                                       QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
        if (!f.isEmpty())
            useFile(f);
    });
    connect(byDefault, &QPushButton::clicked, this, &TfrmBackPic::useDefault);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Runs before the stored path is checked, so the fallback below can find the default file; a
    // failure is ignored here.
    installDefaultPicture(m_dm.folder());
    QString current;
    // A stored path that is not a file is replaced with the default picture and written back; an
    // exception from the settings file ends this step with current as far as it had got.
    try {
        current = m_dm.ini().readString(kSection, kKey);
        if (!QFileInfo(current).isFile() && QFileInfo(defaultPicture()).isFile()) {
            current = defaultPicture();
            m_dm.ini().writeString(kSection, kKey, current);
        }
    } catch (...) {
    }
    // Nothing is previewed when neither the stored picture nor the default one exists.
    if (QFileInfo(current).isFile())
        show(current);
}

QString TfrmBackPic::defaultPicture() const
{
    return defaultPictureOf(m_dm.folder());
}

void TfrmBackPic::show(const QString &file)
{
    m_path->setText(file);
    // Scaled into the 480 by 300 label keeping its aspect ratio, e.g. a 1366 by 768 picture is
    // limited by width and becomes 480 by about 270.
    const QPixmap p(file);
    m_picture->setPixmap(p.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool TfrmBackPic::useFile(const QString &file)
{
    // Trimmed before the check, so the path stored and remembered is the trimmed one.
    const QString f = file.trimmed();
    // Any path Qt cannot load as a pixmap is refused, whatever its extension.
    if (QPixmap(f).isNull()) {
        vt::ui::showError(this, QStringLiteral("该文件不是图片"));
        return false;
    }
    // The path is written before the preview and m_chosen change, so a failed write leaves the
    // dialog showing the previous picture.
    try {
        m_dm.ini().writeString(kSection, kKey, f);
    } catch (const std::exception &e) {
        vt::ui::showError(this, QString::fromUtf8(e.what()));
        return false;
    }
    show(f);
    m_chosen = f;
    return true;
}

bool TfrmBackPic::useDefault()
{
    // Checked here to give a specific message when the default file is gone; without it useFile
    // would only report that the file is not a picture.
    if (!QFileInfo(defaultPicture()).isFile()) {
        vt::ui::showError(this, QStringLiteral("从系统的安装目录下面找不到该默认背景图，可能被移走了，设置不成功"));
        return false;
    }
    return useFile(defaultPicture());
}
