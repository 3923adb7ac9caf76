#include "TfrmBackPic.h"
#include "TDM.h"
#include "framework/widgets/Messages.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("VANTOR");
const QString kKey = QStringLiteral("IMAGE");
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

    connect(choose, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择背景图"), m_path->text(),
                                                       QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
        if (!f.isEmpty())
            useFile(f);
    });
    connect(byDefault, &QPushButton::clicked, this, &TfrmBackPic::useDefault);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    QString current;
    try {
        current = m_dm.ini().readString(kSection, kKey);
        if (!QFileInfo(current).isFile() && QFileInfo(defaultPicture()).isFile()) {
            current = defaultPicture();
            m_dm.ini().writeString(kSection, kKey, current);
        }
    } catch (...) {
    }
    if (QFileInfo(current).isFile())
        show(current);
}

QString TfrmBackPic::defaultPicture() const
{
    return m_dm.folder().paramDir() + QStringLiteral("definebackground.jpg");
}

void TfrmBackPic::show(const QString &file)
{
    m_path->setText(file);
    const QPixmap p(file);
    m_picture->setPixmap(p.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool TfrmBackPic::useFile(const QString &file)
{
    const QString f = file.trimmed();
    if (QPixmap(f).isNull()) {
        vt::ui::showError(this, QStringLiteral("该文件不是图片"));
        return false;
    }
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
    if (!QFileInfo(defaultPicture()).isFile()) {
        vt::ui::showError(this, QStringLiteral("从系统的安装目录下面找不到该默认背景图，可能被移走了，设置不成功"));
        return false;
    }
    return useFile(defaultPicture());
}
