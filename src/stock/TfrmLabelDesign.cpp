/*
 * Builds the label design dialog: group boxes for paper, label grid and barcode, a table of
 * printed text fields, and a sample label drawn at screen scale. Every editor feeds refreshSample,
 * which rebuilds a LabelLayout from the widgets through layout(), checks it and paints one made-up
 * item with paintLabel. setLayout pushes a layout into the widgets with m_filling raised, so the
 * many change signals it fires redraw the sample only once, at its end. The constructor fills the
 * widgets from the layout saved in the parameter folder, and 保存 writes layout() back with
 * saveLabelLayout before accepting.
 */
#include "TfrmLabelDesign.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/widgets/LabelRenderer.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {

// Column indices of the text-field table; ColCount is the column count given to QTableWidget, so a
// new column belongs before it.
enum TextColumn { ColField, ColCaption, ColX, ColY, ColFont, ColBold, ColCount };

// Upper bound on sample pixels per millimetre; refreshSample lowers it for labels too large to fit
// the sample area.
constexpr double kSamplePxPerMm = 5.0;

// Millimetre editor with one decimal and half-millimetre steps; the default 1000 bound serves the
// page size, and callers pass 500 or 100 for margins, label and barcode geometry and gaps.
QDoubleSpinBox *mmBox(QWidget *parent, const char *name, double max = 1000)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(0, max);
    b->setDecimals(1);
    b->setSingleStep(0.5);
    b->setSuffix(QStringLiteral(" 毫米"));
    return b;
}

// Font size editor limited to 4–72; the value is set after the range, so an out-of-range size is
// clamped into it.
QSpinBox *fontBox(QWidget *parent, int value)
{
    auto *b = new QSpinBox(parent);
    b->setRange(4, 72);
    b->setValue(value);
    return b;
}

} // namespace

TfrmLabelDesign::TfrmLabelDesign(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmLabelDesign"));
    setWindowTitle(QStringLiteral("设计标签"));
    // Overwrites the 203 default; this resolution goes to the capacity and cramped-barcode checks
    // and to paintLabel.
    m_dpi = DeviceSettings::from(m_dm).条码打印机分辨率;

    auto *paper = new QGroupBox(QStringLiteral("纸张"), this);
    m_pageW = mmBox(paper, "pageWidth");
    m_pageH = mmBox(paper, "pageHeight");
    m_marginL = mmBox(paper, "marginLeft", 500);
    m_marginT = mmBox(paper, "marginTop", 500);
    auto *paperForm = new QFormLayout(paper);
    paperForm->addRow(QStringLiteral("纸张宽度："), m_pageW);
    paperForm->addRow(QStringLiteral("纸张高度："), m_pageH);
    paperForm->addRow(QStringLiteral("左边距："), m_marginL);
    paperForm->addRow(QStringLiteral("上边距："), m_marginT);

    auto *labels = new QGroupBox(QStringLiteral("标签"), this);
    m_labelW = mmBox(labels, "labelWidth", 500);
    m_labelH = mmBox(labels, "labelHeight", 500);
    m_columns = new QSpinBox(labels);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setRange(1, 20);
    m_gapX = mmBox(labels, "gapX", 100);
    m_gapY = mmBox(labels, "gapY", 100);
    m_border = new QCheckBox(QStringLiteral("打印标签边框"), labels);
    m_border->setObjectName(QStringLiteral("border"));
    auto *labelForm = new QFormLayout(labels);
    labelForm->addRow(QStringLiteral("标签宽度："), m_labelW);
    labelForm->addRow(QStringLiteral("标签高度："), m_labelH);
    labelForm->addRow(QStringLiteral("每行个数："), m_columns);
    labelForm->addRow(QStringLiteral("横向间距："), m_gapX);
    labelForm->addRow(QStringLiteral("纵向间距："), m_gapY);
    labelForm->addRow(QString(), m_border);

    auto *code = new QGroupBox(QStringLiteral("条码"), this);
    m_kind = new QComboBox(code);
    m_kind->setObjectName(QStringLiteral("barcodeKind"));
    // The combo holds display names; layout() and setLayout() convert through barcodeKindFromName
    // and barcodeKindName, so those two must agree with these items.
    for (BarcodeKind k : barcodeKinds())
        m_kind->addItem(barcodeKindName(k));
    m_kind->setToolTip(QStringLiteral("自动：有效的EAN-13、EAN-8、UPC-A条形码用各自的码制，其余用Code 128"));
    m_codeField = new QComboBox(code);
    m_codeField->setObjectName(QStringLiteral("barcodeField"));
    // These texts are stored as the layout's barcodeField, and refreshSample compares against "编号"
    // to decide which sample value the barcode encodes.
    m_codeField->addItems({QStringLiteral("条形码"), QStringLiteral("辅助条码"), QStringLiteral("编号")});
    m_codeField->setToolTip(QStringLiteral("该字段为空的商品用商品编号"));
    m_codeX = mmBox(code, "barcodeX", 500);
    m_codeY = mmBox(code, "barcodeY", 500);
    m_codeW = mmBox(code, "barcodeWidth", 500);
    m_codeH = mmBox(code, "barcodeHeight", 500);
    m_showCode = new QCheckBox(QStringLiteral("条码下方打印号码"), code);
    m_showCode->setObjectName(QStringLiteral("showCode"));
    m_codeFont = fontBox(code, 9);
    m_codeFont->setObjectName(QStringLiteral("fontSize"));
    auto *codeForm = new QFormLayout(code);
    codeForm->addRow(QStringLiteral("条码类型："), m_kind);
    codeForm->addRow(QStringLiteral("条码内容："), m_codeField);
    codeForm->addRow(QStringLiteral("左："), m_codeX);
    codeForm->addRow(QStringLiteral("上："), m_codeY);
    codeForm->addRow(QStringLiteral("宽："), m_codeW);
    codeForm->addRow(QStringLiteral("高："), m_codeH);
    codeForm->addRow(QString(), m_showCode);
    codeForm->addRow(QStringLiteral("号码字号："), m_codeFont);

    auto *fields = new QGroupBox(QStringLiteral("打印字段（位置从标签左上角算起）"), this);
    m_texts = new QTableWidget(0, ColCount, fields);
    m_texts->setObjectName(QStringLiteral("texts"));
    m_texts->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("前缀文字"), QStringLiteral("左(毫米)"),
                                        QStringLiteral("上(毫米)"), QStringLiteral("字号"), QStringLiteral("粗体")});
    m_texts->verticalHeader()->hide();
    m_texts->horizontalHeader()->setStretchLastSection(true);
    m_texts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_texts->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *add = new QPushButton(QStringLiteral("添加字段"), fields);
    add->setObjectName(QStringLiteral("btnAddField"));
    auto *remove = new QPushButton(QStringLiteral("删除字段"), fields);
    remove->setObjectName(QStringLiteral("btnRemoveField"));
    auto *fieldButtons = new QHBoxLayout;
    fieldButtons->addWidget(add);
    fieldButtons->addWidget(remove);
    fieldButtons->addStretch();
    auto *fieldsLay = new QVBoxLayout(fields);
    fieldsLay->addWidget(m_texts, 1);
    fieldsLay->addLayout(fieldButtons);

    auto *sampleBox = new QGroupBox(QStringLiteral("样张"), this);
    m_sample = new QLabel(sampleBox);
    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumSize(340, 190);
    m_fit = new QLabel(sampleBox);
    m_fit->setObjectName(QStringLiteral("fit"));
    m_fit->setWordWrap(true);
    auto *sampleLay = new QVBoxLayout(sampleBox);
    sampleLay->addWidget(m_sample, 1);
    sampleLay->addWidget(m_fit);

    auto *defaults = new QPushButton(QStringLiteral("恢复默认格式"), this);
    defaults->setObjectName(QStringLiteral("btnDefaults"));
    defaults->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("保存(&S)"), this);
    ok->setObjectName(QStringLiteral("btnSave"));
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *grid = new QGridLayout;
    grid->addWidget(paper, 0, 0);
    grid->addWidget(labels, 0, 1);
    grid->addWidget(code, 0, 2);
    grid->addWidget(fields, 1, 0, 1, 2);
    grid->addWidget(sampleBox, 1, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid, 1);
    lay->addLayout(buttons);

    QString warning;
    // Filled before any change signal is connected; setLayout still draws the sample once at its
    // end.
    setLayout(loadLabelLayout(dm.folder().paramDir(), &warning));

    const auto changed = [this] { refreshSample(); };
    for (auto *b : {m_pageW, m_pageH, m_marginL, m_marginT, m_labelW, m_labelH, m_gapX, m_gapY, m_codeX, m_codeY, m_codeW, m_codeH})
        connect(b, &QDoubleSpinBox::valueChanged, this, changed);
    for (auto *b : {m_columns, m_codeFont})
        connect(b, &QSpinBox::valueChanged, this, changed);
    for (auto *b : {m_border, m_showCode})
        connect(b, &QCheckBox::toggled, this, changed);
    for (auto *b : {m_kind, m_codeField})
        connect(b, &QComboBox::currentIndexChanged, this, changed);
    // itemChanged reports only the caption column, the only plain item; the other cells are
    // widgets, connected one by one in addTextRow.
    connect(m_texts, &QTableWidget::itemChanged, this, changed);
    connect(add, &QPushButton::clicked, this, [this] {
        // A new row starts with the first field choice and the same font size as the barcode
        // number.
        LabelText t;
        t.field = LabelLayout::fieldChoices().value(0);
        t.fontSize = m_codeFont->value();
        addTextRow(t);
        refreshSample();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no row is selected, and then the button does nothing.
        const int row = m_texts->currentRow();
        if (row >= 0) {
            m_texts->removeRow(row);
            refreshSample();
        }
    });
    // Only replaces what the widgets show; nothing is written until 保存.
    connect(defaults, &QPushButton::clicked, this, [this] { setLayout(LabelLayout::defaults()); });
    // A failed save keeps the dialog open with the error shown, so the user can correct it and
    // retry.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
    resize(1040, 620);
    // Set after setLayout's drawing so the load warning is not replaced by the fit text; the next
    // edit replaces it.
    if (!warning.isEmpty())
        m_fit->setText(warning);
}

void TfrmLabelDesign::addTextRow(const LabelText &t)
{
    // Saves and restores m_filling instead of clearing it, so rows added from setLayout stay
    // silent until setLayout finishes, while a row added on its own leaves the flag false again.
    const bool filling = m_filling;
    m_filling = true;
    const int row = m_texts->rowCount();
    m_texts->insertRow(row);
    auto *field = new QComboBox(m_texts);
    field->addItems(LabelLayout::fieldChoices());
    // indexOf gives -1 for a field name the choices don't contain; max turns that into 0, the
    // first choice.
    field->setCurrentIndex(std::max<qsizetype>(0, LabelLayout::fieldChoices().indexOf(t.field)));
    m_texts->setCellWidget(row, ColField, field);
    m_texts->setItem(row, ColCaption, new QTableWidgetItem(t.caption));
    auto *x = new QDoubleSpinBox(m_texts);
    x->setRange(0, 500);
    x->setDecimals(1);
    x->setValue(t.x);
    m_texts->setCellWidget(row, ColX, x);
    auto *y = new QDoubleSpinBox(m_texts);
    y->setRange(0, 500);
    y->setDecimals(1);
    y->setValue(t.y);
    m_texts->setCellWidget(row, ColY, y);
    auto *font = fontBox(m_texts, t.fontSize);
    m_texts->setCellWidget(row, ColFont, font);
    auto *bold = new QCheckBox(m_texts);
    bold->setChecked(t.bold);
    m_texts->setCellWidget(row, ColBold, bold);
    // Each row's widgets need their own connections because they are cell widgets, which
    // QTableWidget's itemChanged does not report.
    const auto changed = [this] { refreshSample(); };
    connect(field, &QComboBox::currentIndexChanged, this, changed);
    connect(x, &QDoubleSpinBox::valueChanged, this, changed);
    connect(y, &QDoubleSpinBox::valueChanged, this, changed);
    connect(font, &QSpinBox::valueChanged, this, changed);
    connect(bold, &QCheckBox::toggled, this, changed);
    m_filling = filling;
}

LabelLayout TfrmLabelDesign::layout() const
{
    LabelLayout l;
    l.pageWidth = m_pageW->value();
    l.pageHeight = m_pageH->value();
    l.marginLeft = m_marginL->value();
    l.marginTop = m_marginT->value();
    l.labelWidth = m_labelW->value();
    l.labelHeight = m_labelH->value();
    l.columns = m_columns->value();
    l.gapX = m_gapX->value();
    l.gapY = m_gapY->value();
    l.border = m_border->isChecked();
    l.barcodeKind = barcodeKindFromName(m_kind->currentText());
    l.barcodeField = m_codeField->currentText();
    l.barcodeX = m_codeX->value();
    l.barcodeY = m_codeY->value();
    l.barcodeWidth = m_codeW->value();
    l.barcodeHeight = m_codeH->value();
    l.showCode = m_showCode->isChecked();
    l.fontSize = m_codeFont->value();
    // Every row is assumed to carry the widgets addTextRow placed there, which the static_casts
    // rely on; the caption is checked for null because it is a table item, not a widget.
    for (int r = 0; r < m_texts->rowCount(); ++r) {
        LabelText t;
        t.field = static_cast<QComboBox *>(m_texts->cellWidget(r, ColField))->currentText();
        const QTableWidgetItem *caption = m_texts->item(r, ColCaption);
        t.caption = caption ? caption->text() : QString();
        t.x = static_cast<QDoubleSpinBox *>(m_texts->cellWidget(r, ColX))->value();
        t.y = static_cast<QDoubleSpinBox *>(m_texts->cellWidget(r, ColY))->value();
        t.fontSize = static_cast<QSpinBox *>(m_texts->cellWidget(r, ColFont))->value();
        t.bold = static_cast<QCheckBox *>(m_texts->cellWidget(r, ColBold))->isChecked();
        l.texts << t;
    }
    return l;
}

void TfrmLabelDesign::setLayout(const LabelLayout &l)
{
    // Raised so the setters below don't redraw the sample once per field; lowered before the
    // single refreshSample at the end.
    m_filling = true;
    m_pageW->setValue(l.pageWidth);
    m_pageH->setValue(l.pageHeight);
    m_marginL->setValue(l.marginLeft);
    m_marginT->setValue(l.marginTop);
    m_labelW->setValue(l.labelWidth);
    m_labelH->setValue(l.labelHeight);
    m_columns->setValue(l.columns);
    m_gapX->setValue(l.gapX);
    m_gapY->setValue(l.gapY);
    m_border->setChecked(l.border);
    // setCurrentText on these non-editable combos selects only an existing item, so an unknown
    // kind name or barcode field leaves the previous choice.
    m_kind->setCurrentText(barcodeKindName(l.barcodeKind));
    m_codeField->setCurrentText(l.barcodeField);
    m_codeX->setValue(l.barcodeX);
    m_codeY->setValue(l.barcodeY);
    m_codeW->setValue(l.barcodeWidth);
    m_codeH->setValue(l.barcodeHeight);
    m_showCode->setChecked(l.showCode);
    m_codeFont->setValue(l.fontSize);
    // Dropping the rows deletes their cell widgets, and with them those widgets' connections,
    // before the new rows are built.
    m_texts->setRowCount(0);
    for (const LabelText &t : l.texts)
        addTextRow(t);
    m_filling = false;
    refreshSample();
}

void TfrmLabelDesign::refreshSample()
{
    // Skipped while setLayout or addTextRow is filling widgets, when the layout read back would be
    // half old and half new.
    if (m_filling)
        return;
    const LabelLayout l = layout();
    const QString bad = l.problem();
    // A zero width or height would divide by zero in the scale below, so only the problem text is
    // shown and the previous sample picture stays.
    if (l.labelWidth <= 0 || l.labelHeight <= 0) {
        m_fit->setText(bad);
        return;
    }
    // A made-up item: fields with a sample value print it, any other field prints its own name,
    // and each text is its caption followed by the value, e.g. caption "价格：" with 零售价 gives
    // "价格：12.50".
    LabelGoods sample;
    sample.number = QStringLiteral("0010001");
    sample.code = QStringLiteral("6901234567892");
    for (const LabelText &t : l.texts) {
        QString v = t.field;
        if (t.field == QStringLiteral("名称"))
            v = QStringLiteral("示例商品");
        else if (t.field == QStringLiteral("零售价") || t.field == QStringLiteral("最低售价"))
            v = QStringLiteral("12.50");
        else if (t.field == QStringLiteral("编号"))
            v = sample.number;
        else if (t.field == QStringLiteral("条形码"))
            v = sample.code;
        sample.texts << t.caption + v;
    }
    // With 编号 as barcode field the sample barcode encodes 0010001; for 条形码 and 辅助条码 it stays the
    // 13-digit sample code.
    if (l.barcodeField == QStringLiteral("编号"))
        sample.code = sample.number;
    // The printer's dots decide how long a code stays readable in this area.
    const int dpi = m_dpi;
    // With a valid layout, e.g. 3 rows of 2 columns, this reads "每页3行×2列，共6个标签"; otherwise the
    // problem text heads the message. The capacity line follows either way.
    QString fit = bad.isEmpty() ? QStringLiteral("每页%1行×%2列，共%3个标签").arg(l.rows()).arg(l.columns).arg(l.perPage()) : bad;
    fit += QLatin1Char('\n') + barcodeCapacityText(l, dpi);
    // The sample is one item, so at most its one entry is shown; any cramped code also turns the
    // whole text red.
    const QStringList cramped = crampedBarcodes(l, {sample}, dpi);
    if (!cramped.isEmpty())
        fit += QLatin1Char('\n') + QStringLiteral("条码区域太窄，样张的条码可能无法扫描：") + cramped.first();
    m_fit->setText(fit);
    m_fit->setStyleSheet(cramped.isEmpty() ? QString() : QStringLiteral("color: #c00000;"));
    // Pixels per mm is the smallest of 5, 330/width and 180/height. A 40×30 mm label takes 5 (8.25
    // and 6 are larger), giving a 202×152 image; a 100×50 mm label takes 3.3, giving 332×167. The
    // extra 2 pixels and the (1,1) origin leave room for the dashed frame.
    const double scale = std::min({kSamplePxPerMm, 330.0 / l.labelWidth, 180.0 / l.labelHeight});
    QImage img(QSize(int(l.labelWidth * scale) + 2, int(l.labelHeight * scale) + 2), QImage::Format_RGB32);
    // The image's resolution matches the scale, so fonts, which Qt sizes from the device
    // resolution, shrink with the label like the geometry.
    img.setDotsPerMeterX(int(scale * 1000));
    img.setDotsPerMeterY(int(scale * 1000));
    img.fill(Qt::white);
    QPainter p(&img);
    paintLabel(p, l, sample, QPointF(1, 1), scale, m_dpi);
    // The dashed frame marks the label edge on screen only; it is drawn after paintLabel and is
    // not part of the printed label.
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(QRectF(0, 0, img.width() - 1, img.height() - 1));
    p.end();
    m_sample->setPixmap(QPixmap::fromImage(img));
}

bool TfrmLabelDesign::save()
{
    QString err;
    // Checking is left to saveLabelLayout; its error text is shown and the caller keeps the dialog
    // open.
    if (!saveLabelLayout(m_dm.folder().paramDir(), layout(), &err)) {
        ui::showError(this, err);
        return false;
    }
    return true;
}
