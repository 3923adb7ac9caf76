/*
 * Shows one image in a modal dialog inside a scroll area, sized to the image as far as the screen
 * allows.
 */
#include "TfrmPic.h"
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

TfrmPic::TfrmPic(const QImage &image, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPic"));
    setWindowTitle(QStringLiteral("照片信息"));
    setModal(true);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap::fromImage(image));
    m_picture->resize(image.size());

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_picture);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scroll);

    // Actual size, limited to the screen so the dialog stays reachable.
    QSize want = image.size() + QSize(4, 4);
    // For example, a 3000x2000 image on a 1920x1080 available area becomes 3004x2004 bounded to
    // 1728x972; a 100x80 image grows to the 160x120 minimum.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        want = want.boundedTo(s->availableSize() * 9 / 10);
    resize(want.expandedTo(QSize(160, 120)));
}
