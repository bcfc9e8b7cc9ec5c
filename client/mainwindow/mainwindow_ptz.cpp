// The PTZ dock: hold-to-run moves with the Auto speed ramp and turbo, the
// number pad and the numbered functions, the fixed functions, and the grab
// button that puts the selected tile into PTZ mode. Each slot hands one
// request to the selected tile, whose stream view sends it to the unit.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "platform/log/tracelog.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Auto starts at 1 and climbs by one every 1.5 s of a hold up to 5; turbo is 6.
constexpr int kRampIntervalMs = 1500;
constexpr int kAutoStartSpeed = 1;
constexpr int kMaxRampSpeed = 5;
constexpr int kTurboSpeed = 6;
// Index 0 of the speed box. Any other index is used as the speed itself.
constexpr int kSpeedAuto = 0;
// "Speed 4", the speed the camera's menu is driven at.
constexpr int kMenuSpeedIndex = 4;
// How long a confirmation stands in the number field, which is read-only meanwhile.
constexpr int kConfirmationMs = 1200;
// The request carries the number in one byte: a larger one would reach the
// unit as another number (300 as 44), so it is refused like 0.
constexpr int kLargestNumber = 255;

// The tile operation of each hold button.
void sendMotion(ZarimCanvas *tile, MainWindow::PtzMotion motion, int speed)
{
    // There is no default case, so a compiler that checks enum switches can point out a motion
    // added without a case here.
    switch (motion) {
    case MainWindow::PtzLeftUp: tile->ptzMoveLeftUp(speed); break;
    case MainWindow::PtzLeft: tile->ptzMoveLeft(speed); break;
    case MainWindow::PtzLeftDown: tile->ptzMoveLeftDown(speed); break;
    case MainWindow::PtzUp: tile->ptzMoveUp(speed); break;
    case MainWindow::PtzDown: tile->ptzMoveDown(speed); break;
    case MainWindow::PtzRightUp: tile->ptzMoveRightUp(speed); break;
    case MainWindow::PtzRight: tile->ptzMoveRight(speed); break;
    case MainWindow::PtzRightDown: tile->ptzMoveRightDown(speed); break;
    case MainWindow::PtzZoomIn: tile->ptzZoomIn(speed); break;
    case MainWindow::PtzZoomOut: tile->ptzZoomOut(speed); break;
    case MainWindow::PtzFocusIn: tile->ptzFocusIn(speed); break;
    case MainWindow::PtzFocusOut: tile->ptzFocusOut(speed); break;
    case MainWindow::PtzIrisIn: tile->ptzIrisIn(speed); break;
    case MainWindow::PtzIrisOut: tile->ptzIrisOut(speed); break;
    case MainWindow::PtzMotionCount: break;
    }
}

} // namespace

// The null test comes first, so callers may pass the selected tile without checking it.
bool MainWindow::isPtzCapable(ZarimCanvas *canvas) const
{
    return canvas && canvas->hasSite() && !canvas->isPlayMode();
}

// Returns the tile that PTZ requests go to, or null when the selected one cannot be driven or is
// not in PTZ mode. The slots ask anew each time instead of keeping the result, since the selection
// and the mode can change between a press and its release.
ZarimCanvas *MainWindow::ptzTarget() const
{
    ZarimCanvas *tile = g_selectedCanvas;
    return isPtzCapable(tile) && tile->isPtzMode() ? tile : nullptr;
}

void MainWindow::ptzGrapControl()
{
    ZarimCanvas *tile = g_selectedCanvas;
    if (!isPtzCapable(tile))
        return;
    if (tile->isPtzMode()) {
        tile->setPtzMode(false);
    } else {
        tile->setPtzMode(true);
        // At most one tile switched on here stays in PTZ mode.
        if (ptzCanvas && ptzCanvas != tile && ptzCanvas->isPtzMode())
            ptzCanvas->setPtzMode(false);
    }
    // Kept also when the tile was just switched off; the isPtzMode test above passes over such a
    // tile at the next switch-on.
    ptzCanvas = tile;
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::ptzEasyFocus()
{
    if (ZarimCanvas *tile = ptzTarget()) {
        tile->ptzEasyFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::ptzMenu()
{
    if (ZarimCanvas *tile = ptzTarget()) {
        // The box keeps this index afterwards, so the next hold runs at speed 4, without the Auto
        // ramp, until another speed is chosen.
        ui->boxPTZSelectSpeed->setCurrentIndex(kMenuSpeedIndex);
        tile->ptzMenu();
        setFocus(Qt::OtherFocusReason);
    }
}

// ---- hold-to-run ------------------------------------------------------------------------------

void MainWindow::ptzMoveLeftUp() { ptzMotion(PtzLeftUp); }
void MainWindow::ptzMoveLeft() { ptzMotion(PtzLeft); }
void MainWindow::ptzMoveLeftDown() { ptzMotion(PtzLeftDown); }
void MainWindow::ptzMoveUp() { ptzMotion(PtzUp); }
void MainWindow::ptzMoveDown() { ptzMotion(PtzDown); }
void MainWindow::ptzMoveRightUp() { ptzMotion(PtzRightUp); }
void MainWindow::ptzMoveRight() { ptzMotion(PtzRight); }
void MainWindow::ptzMoveRightDown() { ptzMotion(PtzRightDown); }
void MainWindow::ptzZoomIn() { ptzMotion(PtzZoomIn); }
void MainWindow::ptzZoomOut() { ptzMotion(PtzZoomOut); }
void MainWindow::ptzFocusIn() { ptzMotion(PtzFocusIn); }
void MainWindow::ptzFocusOut() { ptzMotion(PtzFocusOut); }
void MainWindow::ptzIrisIn() { ptzMotion(PtzIrisIn); }
void MainWindow::ptzIrisOut() { ptzMotion(PtzIrisOut); }

// Begins a hold. The speed must be settled before the send, because ptzSendMotion reads ptzSpeed,
// and the held flag tells the ramp which motion to repeat. Without a target nothing is marked and
// no timer starts.
void MainWindow::ptzMotion(PtzMotion motion)
{
    ZarimCanvas *tile = ptzTarget();
    if (!tile)
        return;
    ptzHeld[motion] = true;
    ptzStartSpeed();
    ptzSendMotion(tile, motion);
}

// Sends the move at the current speed and notes the tile for the release. The ramp comes through
// here on each step, so a tile already noted is not added again.
void MainWindow::ptzSendMotion(ZarimCanvas *tile, PtzMotion motion)
{
    sendMotion(tile, motion, ptzSpeed);
    // The release stops this tile's camera even when the selection moved on.
    for (const PtzMoveTarget &target : ptzMoveTargets) {
        if (target.tile == tile)
            return;
    }
    // The site and channel are stored with the tile, because the tile may show another camera by
    // the time of the release; ptzMoveStop compares both.
    ptzMoveTargets.append({tile, siteText(tile->site()->uuid), tile->channel()});
}

// Settles the speed of a new hold. Turbo wins over the box and gives 6; a fixed index such as 3 is
// taken as speed 3; index 0 begins at 1 and starts the ramp timer. Turbo and fixed speeds start no
// timer.
void MainWindow::ptzStartSpeed()
{
    ptzSpeed = ui->boxPTZSelectSpeed->currentIndex();
    if (ui->btnPtzTurbo->isChecked()) {
        ptzSpeed = kTurboSpeed;
        return;
    }
    if (ptzSpeed != kSpeedAuto)
        return;
    // A ramp may still run from a hold that has not been released. Without this its timer would go
    // on beside the new one, and the speed would climb twice as fast.
    ptzStopRamp();
    ptzSpeedTimer = new QTimer(this);
    connect(ptzSpeedTimer, &QTimer::timeout, this, &MainWindow::changePtzSpeed);
    ptzSpeedTimer->start(kRampIntervalMs);
    ptzSpeed = kAutoStartSpeed;
}

// Null means that no ramp runs, so the pointer is cleared after the delete and a further call
// returns at once.
void MainWindow::ptzStopRamp()
{
    if (!ptzSpeedTimer)
        return;
    ptzSpeedTimer->stop();
    disconnect(ptzSpeedTimer, &QTimer::timeout, this, &MainWindow::changePtzSpeed);
    delete ptzSpeedTimer;
    ptzSpeedTimer = nullptr;
}

// One step of the ramp. The press sends speed 1, and the ticks at 1.5, 3, 4.5 and 6 s send 2, 3, 4
// and 5; later ticks return at once and the move goes on at 5 until the release.
void MainWindow::changePtzSpeed()
{
    if (ptzSpeed >= kMaxRampSpeed)
        return;
    // The speed climbs even when no tile can take it at this tick, so a tile that is back under
    // control by the next one gets the speed that fits the length of the hold.
    ++ptzSpeed;
    ZarimCanvas *tile = ptzTarget();
    if (!tile)
        return;
    // Only the first held motion in enum order is sent again, which keeps a tick to one request.
    for (int motion = 0; motion < PtzMotionCount; ++motion) {
        if (ptzHeld[motion]) {
            ptzSendMotion(tile, PtzMotion(motion));
            break;
        }
    }
    KY_LOG << "< change & send PTZ Speed:" << ptzSpeed;
}

void MainWindow::ptzMoveStop()
{
    // Every release ends the hold, whatever is selected now.
    std::fill(std::begin(ptzHeld), std::end(ptzHeld), false);
    // Comes before the target test, so the timer also ends when the selected tile can no longer be
    // driven.
    ptzStopRamp();
    ZarimCanvas *tile = ptzTarget();
    // A tile a move went to is stopped while it still shows that camera,
    // even when the selection changed or left PTZ mode during the hold.
    for (const PtzMoveTarget &target : std::as_const(ptzMoveTargets)) {
        ZarimCanvas *moved = target.tile;
        // The current target is skipped because it gets its stop below; it would otherwise be sent
        // two. hasSite is tested before the site is read.
        if (moved && moved != tile && moved->hasSite() && moved->channel() == target.channel &&
            siteText(moved->site()->uuid) == target.uuid) {
            KY_LOG << "PTZ stop to the tile the move went to, channel" << target.channel;
            moved->ptzMoveStop();
        }
    }
    // Emptied even when there is no target, so the next hold does not stop tiles of this one.
    ptzMoveTargets.clear();
    if (!tile)
        return;
    // Sent to the current target whether or not a move went to it during this hold.
    tile->ptzMoveStop();
    setFocus(Qt::OtherFocusReason);
}

// ---- number pad ------------------------------------------------------------------------------

void MainWindow::ptzAppendDigit(QChar digit)
{
    // The field is read-only while a confirmation stands in it; a digit pressed then is dropped
    // instead of being added to that text.
    QLineEdit *field = ui->editPtzNumber;
    if (field->isReadOnly())
        return;
    // A number never starts with 0.
    if (digit == QLatin1Char('0') && field->text().isEmpty())
        return;
    // The value is not limited here: 2, 5, 6 makes 256, which ptzNumbered refuses later.
    field->setText(field->text() + digit);
}

void MainWindow::ptzNumber0() { ptzAppendDigit(QLatin1Char('0')); }
void MainWindow::ptzNumber1() { ptzAppendDigit(QLatin1Char('1')); }
void MainWindow::ptzNumber2() { ptzAppendDigit(QLatin1Char('2')); }
void MainWindow::ptzNumber3() { ptzAppendDigit(QLatin1Char('3')); }
void MainWindow::ptzNumber4() { ptzAppendDigit(QLatin1Char('4')); }
void MainWindow::ptzNumber5() { ptzAppendDigit(QLatin1Char('5')); }
void MainWindow::ptzNumber6() { ptzAppendDigit(QLatin1Char('6')); }
void MainWindow::ptzNumber7() { ptzAppendDigit(QLatin1Char('7')); }
void MainWindow::ptzNumber8() { ptzAppendDigit(QLatin1Char('8')); }
void MainWindow::ptzNumber9() { ptzAppendDigit(QLatin1Char('9')); }

void MainWindow::ptzNumberBackspace()
{
    QLineEdit *field = ui->editPtzNumber;
    if (field->isReadOnly())
        return;
    // Puts the cursor at the end and drops a selection, so the backspace removes exactly the last
    // character.
    field->end(false);
    field->backspace();
}

void MainWindow::ptzEditClear()
{
    // Digits typed while no tile is under PTZ control vanish at once.
    if (!ptzTarget())
        ui->editPtzNumber->clear();
}

// Ends a confirmation: the field is emptied and takes digits again, so a new number starts from
// nothing.
void MainWindow::deletePtzEdit()
{
    ui->editPtzNumber->setReadOnly(false);
    ui->editPtzNumber->clear();
}

// ---- functions -------------------------------------------------------------------------------

void MainWindow::ptzDropShift()
{
    // An armed shift is both checked and shown pressed, so both states are reset.
    if (!ui->btnPtzShift->isChecked())
        return;
    ui->btnPtzShift->setChecked(false);
    ui->btnPtzShift->setDown(false);
}

// Replaces the field's text, so a number needed from it must be read first. The callers have made
// sure of a target: without one, the text change would make ptzEditClear wipe the confirmation at
// once.
void MainWindow::ptzConfirm(const QString &text)
{
    ui->editPtzNumber->setText(text);
    ui->editPtzNumber->setReadOnly(true);
    QTimer::singleShot(kConfirmationMs, delayedCalls(), [this] { deletePtzEdit(); });
}

// The common path of the numbered functions. A negative num means the number in the field. A null
// send stands for the preset, whose tile call also takes the shift and so does not fit the pointer
// type.
void MainWindow::ptzNumbered(QPushButton *button, int num, const char *word, void (ZarimCanvas::*send)(int))
{
    // Done before the first return, so the button does not stay checked when no tile can be driven
    // or the number is refused.
    button->setChecked(false);
    ZarimCanvas *tile = ptzTarget();
    if (!tile)
        return;
    // Only a preset keeps the shift; the others drop an armed one.
    const bool shift = ui->btnPtzShift->isChecked() && send == nullptr;
    // The shift has been read just above, as this call unchecks it. It is dropped even when the
    // number is then refused.
    ptzDropShift();
    // An empty field, or one that still shows a confirmation such as "12+PRESET", converts to 0
    // and is refused below.
    const int number = num < 0 ? ui->editPtzNumber->text().toInt() : num;
    if (number <= 0 || number > kLargestNumber)
        return;
    // With preset 12 the untranslated text becomes "12+SAVE+PRESET" when the shift was armed, and
    // "12+PRESET" otherwise.
    QString text = QStringLiteral("%1+").arg(number);
    if (shift)
        text += tr("SAVE") + QLatin1Char('+');
    ptzConfirm(text + tr(word));
    if (send)
        (tile->*send)(number);
    else
        tile->ptzPreset(number, shift);
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::ptzPreset(int num)
{
    // QT_TR_NOOP only marks the word for the translation files; ptzNumbered translates it when it
    // is shown, in the language then in use.
    ptzNumbered(ui->btnPtzPreset, num, QT_TR_NOOP("PRESET"), nullptr);
}

void MainWindow::ptzScan(int num)
{
    ptzNumbered(ui->btnPtzScan, num, QT_TR_NOOP("SCAN"), &ZarimCanvas::ptzScan);
}

void MainWindow::ptzTour(int num)
{
    ptzNumbered(ui->btnPtzTour, num, QT_TR_NOOP("TOUR"), &ZarimCanvas::ptzTour);
}

void MainWindow::ptzPattern(int num)
{
    ptzNumbered(ui->btnPtzPattern, num, QT_TR_NOOP("PATTERN"), &ZarimCanvas::ptzPattern);
}

void MainWindow::ptzOn()
{
    // The slot takes no number, so -1 makes ptzNumbered read it from the field.
    ptzNumbered(ui->btnPtzOn, -1, QT_TR_NOOP("ON"), &ZarimCanvas::ptzOn);
}

void MainWindow::ptzOff()
{
    ptzNumbered(ui->btnPtzOff, -1, QT_TR_NOOP("OFF"), &ZarimCanvas::ptzOff);
}

// The counterpart of ptzNumbered for functions without a number. Digits in the field are not used,
// and the confirmation overwrites them.
void MainWindow::ptzFixed(QPushButton *button, const char *word, void (ZarimCanvas::*send)())
{
    button->setChecked(false);
    ZarimCanvas *tile = ptzTarget();
    if (!tile)
        return;
    ptzDropShift();
    ptzConfirm(tr(word));
    (tile->*send)();
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::ptzHome()
{
    ptzFixed(ui->btnPtzHome, QT_TR_NOOP("HOME"), &ZarimCanvas::ptzHome);
}

void MainWindow::ptzAlarm()
{
    ptzFixed(ui->btnPtzAlarm, QT_TR_NOOP("ALARM"), &ZarimCanvas::ptzAlarm);
}

void MainWindow::ptzEscape()
{
    ptzFixed(ui->btnPtzEscape, QT_TR_NOOP("ESC"), &ZarimCanvas::ptzEscape);
}

void MainWindow::ptzEnter()
{
    ptzFixed(ui->btnPtzEnter, QT_TR_NOOP("ENTER"), &ZarimCanvas::ptzEnter);
}

void MainWindow::ptzTurbo(bool on)
{
    // The click has toggled the button already; it counts at the next press.
    if (!ptzTarget())
        return;
    // No request goes to the tile here: ptzStartSpeed reads the button's state by itself.
    ptzDropShift();
    ptzConfirm(on ? tr("TURBO ON") : tr("TURBO OFF"));
}

void MainWindow::ptzShift()
{
    // The click toggles the armed (checked) state; the pressed look follows.
    ui->btnPtzShift->setDown(!ui->btnPtzShift->isDown());
}

// ---- wiring ------------------------------------------------------------------------------------

void MainWindow::connectPtzSignals()
{
    connect(ui->btnPtzGrapControl, &QPushButton::clicked, this, &MainWindow::ptzGrapControl);
    connect(ui->btnPtzEasyFocus, &QPushButton::clicked, this, &MainWindow::ptzEasyFocus);
    connect(ui->btnPtzMenu, &QPushButton::clicked, this, &MainWindow::ptzMenu);
    // The slots have no arguments, so they share one pointer type and a single loop can connect
    // them.
    const struct { QPushButton *button; void (MainWindow::*slot)(); } holds[] = {
        {ui->btnPtzZoomIn, &MainWindow::ptzZoomIn},           {ui->btnPtzZoomOut, &MainWindow::ptzZoomOut},
        {ui->btnPtzFocusIn, &MainWindow::ptzFocusIn},         {ui->btnPtzFocusOut, &MainWindow::ptzFocusOut},
        {ui->btnPtzIrisIn, &MainWindow::ptzIrisIn},           {ui->btnPtzIrisOut, &MainWindow::ptzIrisOut},
        {ui->btnPtzMoveDown, &MainWindow::ptzMoveDown},       {ui->btnPtzMoveLeft, &MainWindow::ptzMoveLeft},
        {ui->btnPtzMoveLeftDown, &MainWindow::ptzMoveLeftDown}, {ui->btnPtzMoveLeftUp, &MainWindow::ptzMoveLeftUp},
        {ui->btnPtzMoveRight, &MainWindow::ptzMoveRight},     {ui->btnPtzMoveRightDown, &MainWindow::ptzMoveRightDown},
        {ui->btnPtzMoveRightUp, &MainWindow::ptzMoveRightUp}, {ui->btnPtzMoveUp, &MainWindow::ptzMoveUp},
    };
    for (const auto &hold : holds) {
        // A move starts on the press and not on the click, which comes only with the release. One
        // stop slot serves all the hold buttons, as it ends whatever is held.
        connect(hold.button, &QPushButton::pressed, this, hold.slot);
        connect(hold.button, &QPushButton::released, this, &MainWindow::ptzMoveStop);
    }
    const struct { QPushButton *button; void (MainWindow::*slot)(); } clicks[] = {
        {ui->btnPtzNumber0, &MainWindow::ptzNumber0}, {ui->btnPtzNumber1, &MainWindow::ptzNumber1},
        {ui->btnPtzNumber2, &MainWindow::ptzNumber2}, {ui->btnPtzNumber3, &MainWindow::ptzNumber3},
        {ui->btnPtzNumber4, &MainWindow::ptzNumber4}, {ui->btnPtzNumber5, &MainWindow::ptzNumber5},
        {ui->btnPtzNumber6, &MainWindow::ptzNumber6}, {ui->btnPtzNumber7, &MainWindow::ptzNumber7},
        {ui->btnPtzNumber8, &MainWindow::ptzNumber8}, {ui->btnPtzNumber9, &MainWindow::ptzNumber9},
        {ui->btnPtzNumberBackspace, &MainWindow::ptzNumberBackspace},
        {ui->btnPtzHome, &MainWindow::ptzHome},       {ui->btnPtzAlarm, &MainWindow::ptzAlarm},
        {ui->btnPtzOn, &MainWindow::ptzOn},           {ui->btnPtzOff, &MainWindow::ptzOff},
        {ui->btnPtzShift, &MainWindow::ptzShift},     {ui->btnPtzEscape, &MainWindow::ptzEscape},
        {ui->btnPtzEnter, &MainWindow::ptzEnter},
    };
    for (const auto &click : clicks)
        connect(click.button, &QPushButton::clicked, this, click.slot);
    // The numbered functions take the field's number when clicked.
    connect(ui->btnPtzPreset, &QPushButton::clicked, this, [this] { ptzPreset(); });
    // The lambda keeps the checked state of the clicked signal away from the slot. Connected
    // directly, that bool would be converted to num, and the function would run with 0 or 1
    // instead of the field's number.
    connect(ui->btnPtzScan, &QPushButton::clicked, this, [this] { ptzScan(); });
    connect(ui->btnPtzTour, &QPushButton::clicked, this, [this] { ptzTour(); });
    connect(ui->btnPtzPattern, &QPushButton::clicked, this, [this] { ptzPattern(); });
    // Connected directly because here the bool is wanted: it is the state after the toggle.
    connect(ui->btnPtzTurbo, &QPushButton::clicked, this, &MainWindow::ptzTurbo);
    // ptzEditClear can clear the field and so raise this signal once more; clearing an empty field
    // changes no text, so it ends there.
    connect(ui->editPtzNumber, &QLineEdit::textChanged, this, &MainWindow::ptzEditClear);
}
