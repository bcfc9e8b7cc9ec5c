// The image-control dock: brightness, contrast, hue and saturation of the
// selected tile's channel and its de-interlace choice. The sliders change
// the tile's own copy at once; Save takes the channel's values into the site
// registry and the site list file; Undo returns to the last selection or
// save; Reset sets the neutral values without saving.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Brightness, contrast and hue sliders run 0 to 100 for the values -50 to
// 50; the saturation slider shows the value itself.
constexpr int kSliderMiddle = 50;
constexpr int kDeinterlaceNone = 0;

int shownChannel(const ZarimCanvas *tile)
{
    const int channel = tile->site()->curChannel;
    return channel >= 0 && channel < KY_MAX_CHANNELS ? channel : 0;
}

} // namespace

ZarimCanvas *MainWindow::colorTarget() const
{
    ZarimCanvas *tile = g_selectedCanvas;
    return tile && tile->hasSite() ? tile : nullptr;
}

void MainWindow::colorChanged(int which, int value, int stored, QLabel *label)
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    tile->setColor(ZarimCanvas::Color(which), stored);
    label->setText(QString::number(value));
}

void MainWindow::colorControlBrightnessChanged(int value)
{
    colorChanged(int(ZarimCanvas::Color::Brightness), value, value - kSliderMiddle, ui->valueColorControlBrightness);
}

void MainWindow::colorControlContrastChanged(int value)
{
    colorChanged(int(ZarimCanvas::Color::Contrast), value, value - kSliderMiddle, ui->valueColorControlContrast);
}

void MainWindow::colorControlHueChanged(int value)
{
    colorChanged(int(ZarimCanvas::Color::Hue), value, value - kSliderMiddle, ui->valueColorControlHue);
}

void MainWindow::colorControlSaturationChanged(int value)
{
    colorChanged(int(ZarimCanvas::Color::Saturation), value, value, ui->valueColorControlSaturation);
}

void MainWindow::imageEffectDeinterlaceChanged(int value)
{
    // -1 is the box being emptied for a refill, not a choice.
    ZarimCanvas *tile = colorTarget();
    if (!tile || value < 0)
        return;
    tile->setDeinterlace(value);
}

void MainWindow::colorControlLoad()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    // The undo point is the stored value; a slider clamps what it cannot
    // show and writes the clamped value back through its slot.
    siteInfo *site = tile->site();
    const int ch = shownChannel(tile);
    site->brightnessSaved[ch] = site->brightness[ch];
    ui->slideColorControlBrightness->setValue(site->brightness[ch] + kSliderMiddle);
    site->contrastSaved[ch] = site->contrast[ch];
    ui->slideColorControlContrast->setValue(site->contrast[ch] + kSliderMiddle);
    site->hueSaved[ch] = site->hue[ch];
    ui->slideColorControlHue->setValue(site->hue[ch] + kSliderMiddle);
    site->saturationSaved[ch] = site->saturation[ch];
    ui->slideColorControlSaturation->setValue(site->saturation[ch]);
}

void MainWindow::imageEffectLoad()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    const int value = tile->site()->deinterlace[shownChannel(tile)];
    QComboBox *box = ui->boxImageEffectDeinterlace;
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : kDeinterlaceNone);
}

void MainWindow::colorControlUndo()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    const siteInfo *site = tile->site();
    const int ch = shownChannel(tile);
    ui->slideColorControlBrightness->setValue(site->brightnessSaved[ch] + kSliderMiddle);
    ui->slideColorControlContrast->setValue(site->contrastSaved[ch] + kSliderMiddle);
    ui->slideColorControlHue->setValue(site->hueSaved[ch] + kSliderMiddle);
    ui->slideColorControlSaturation->setValue(site->saturationSaved[ch]);
    imageEffectUndo();
}

void MainWindow::imageEffectUndo()
{
    // The de-interlace undo point is the registry's, the last saved value.
    ZarimCanvas *tile = colorTarget();
    const siteInfo *record = tile && siteManager ? siteManager->findSite(siteText(tile->site()->uuid)) : nullptr;
    if (!record)
        return;
    tile->setDeinterlace(record->deinterlace[shownChannel(tile)]);
    imageEffectLoad();
}

void MainWindow::colorControlReset()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    for (ZarimCanvas::Color which : {ZarimCanvas::Color::Brightness, ZarimCanvas::Color::Contrast,
                                     ZarimCanvas::Color::Hue, ZarimCanvas::Color::Saturation})
        tile->setColor(which, 0);
    ui->slideColorControlBrightness->setValue(kSliderMiddle);
    ui->slideColorControlContrast->setValue(kSliderMiddle);
    ui->slideColorControlHue->setValue(kSliderMiddle);
    ui->slideColorControlSaturation->setValue(0);
    imageEffectReset();
}

void MainWindow::imageEffectReset()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile)
        return;
    ui->boxImageEffectDeinterlace->setCurrentIndex(kDeinterlaceNone);
    // Also when the box showed "None" already and so reports no change.
    tile->setDeinterlace(kDeinterlaceNone);
}

void MainWindow::colorControlSave()
{
    ZarimCanvas *tile = colorTarget();
    if (!tile || !siteManager)
        return;
    // Only this tile's channel; other tiles of the camera take the values
    // from the registry when they are assigned again.
    siteManager->saveColorControl(tile->site());
    if (!siteManager->saveXML())
        KY_WARN << "the site list was not written";
    imageEffectSave();
}

void MainWindow::imageEffectSave()
{
    ZarimCanvas *tile = colorTarget();
    siteInfo *record = tile && siteManager ? siteManager->findSite(siteText(tile->site()->uuid)) : nullptr;
    if (!record)
        return;
    const int ch = shownChannel(tile);
    record->deinterlace[ch] = tile->site()->deinterlace[ch];
    if (!siteManager->saveXML())
        KY_WARN << "the site list was not written";
}

void MainWindow::connectColorSignals()
{
    connect(ui->boxImageEffectDeinterlace, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::imageEffectDeinterlaceChanged);
    connect(ui->slideColorControlBrightness, &QSlider::valueChanged, this,
            &MainWindow::colorControlBrightnessChanged);
    connect(ui->slideColorControlContrast, &QSlider::valueChanged, this, &MainWindow::colorControlContrastChanged);
    connect(ui->slideColorControlHue, &QSlider::valueChanged, this, &MainWindow::colorControlHueChanged);
    connect(ui->slideColorControlSaturation, &QSlider::valueChanged, this,
            &MainWindow::colorControlSaturationChanged);
    connect(ui->btnColorControlReset, &QPushButton::clicked, this, &MainWindow::colorControlReset);
    connect(ui->btnColorControlSave, &QPushButton::clicked, this, &MainWindow::colorControlSave);
    connect(ui->btnColorControlUndo, &QPushButton::clicked, this, &MainWindow::colorControlUndo);
}
