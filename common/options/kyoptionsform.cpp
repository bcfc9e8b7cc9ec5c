/*
 * Sets up the form's starting state and keeps controls that depend on each other in step. The
 * radio group setters share one helper that rewrites the whole group, the two-button pairs are set
 * as opposites, and the mail preset fills its fields together. Writing the arrays or pair fields
 * directly bypasses this.
 */
#include "common/options/kyoptionsform.h"

const char KYOptionsForm::kPresetHost[] = "smtp.gmail.com";
const char KYOptionsForm::kPresetDomain[] = "gmail.com";
const char KYOptionsForm::kPresetPort[] = "465";
const char KYOptionsForm::kPlainSmtpPort[] = "25";

namespace {

// An index outside the group unchecks every button, so callers with a number from outside test its
// range first.
void checkOne(bool *buttons, int count, int index)
{
    for (int i = 0; i < count; ++i)
        buttons[i] = (i == index);
}

} // namespace

KYOptionsForm::KYOptionsForm()
{
    // The options file stores the item's position, so reordering or inserting items changes the
    // meaning of saved files.
    playbackAudioBuffering.items = {QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3"),   QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("6"),   QStringLiteral("7"), QStringLiteral("8"),
                                    QStringLiteral("9"),   QStringLiteral("10")};
    playbackAudioBuffering.currentIndex = 0;
    smtpAuth.items = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    smtpAuth.currentIndex = 0;
    // The dialog starts with the provider preset on.
    setGmail(true);
}

void KYOptionsForm::checkOsdColor(int index)
{
    checkOne(osdColor, OsdColorCount, index);
}

void KYOptionsForm::checkResolution(int index)
{
    checkOne(resolution, ResolutionCount, index);
}

void KYOptionsForm::checkUpdate(int index)
{
    checkOne(update, UpdateCount, index);
}

void KYOptionsForm::checkAlarmMonitor(int index)
{
    checkOne(alarmMonitor, MonitorCount, index);
}

void KYOptionsForm::setVideoGdi(bool gdi)
{
    videoGdi = gdi;
    videoDirectX = !gdi;
}

void KYOptionsForm::setConnectionMulti(bool multi)
{
    conModeMulti = multi;
    conModeSingle = !multi;
}

// Overwrites whatever host, port and sender domain were there; account, password and recipient
// stay.
void KYOptionsForm::setGmail(bool on)
{
    smtpHost = on ? QString::fromLatin1(kPresetHost) : QString();
    smtpPort = QString::fromLatin1(on ? kPresetPort : kPlainSmtpPort);
    mailFromDomain = on ? QString::fromLatin1(kPresetDomain) : QString();
    smtpSsl = on;
    presetLocked = on;
}

void KYOptionsForm::defaultSmtpPort()
{
    smtpPort = QString::fromLatin1(kPlainSmtpPort);
}

int KYOptionsForm::firstChecked(const bool *buttons, int count)
{
    for (int i = 0; i < count; ++i) {
        if (buttons[i])
            return i;
    }
    return -1;
}
