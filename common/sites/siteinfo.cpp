/*
 * Moves text between byte arrays and the fixed-size fields of a siteInfo, and handles the
 * camera-name block, one heap allocation indexed by channel times slot size. Writers zero their
 * field before copying, and readers stop at the first NUL or at the capacity, so a completely full
 * session id still reads back. Name access passes through hasNameSlot, which relies on the
 * record's camera count agreeing with the allocated block.
 */
#include "common/sites/siteinfo.h"

#include "common/wire/wiretext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

void siteSetText(char *field, size_t capacity, const QByteArray &bytes)
{
    if (!field || capacity == 0)
        return;
    std::memset(field, 0, capacity);
    // Text ends at an embedded NUL as it would in the field.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    // One byte is held back so the last zero of the memset ends the text: a 64-byte field takes at
    // most 63.
    const size_t length = size_t(wire::utf8PrefixLength(text, qsizetype(capacity - 1)));
    std::memcpy(field, text.constData(), length);
}

QByteArray siteTextBytes(const char *field, size_t capacity)
{
    if (!field)
        return {};
    const void *nul = std::memchr(field, 0, capacity);
    const size_t length = nul ? size_t(static_cast<const char *>(nul) - field) : capacity;
    return QByteArray(field, qsizetype(length));
}

void siteSetSessionId(siteInfo &site, const QByteArray &sessionId)
{
    std::memset(site.sid, 0, sizeof site.sid);
    std::memcpy(site.sid, sessionId.constData(), std::min<size_t>(size_t(sessionId.size()), sizeof site.sid));
}

QByteArray siteSessionId(const siteInfo &site)
{
    return siteTextBytes(site.sid, sizeof site.sid);
}

bool siteAllocCameraNames(siteInfo &site, int count)
{
    // The old block goes first, so a failed allocation loses the old names too. site.camera is not
    // touched here and must not exceed the count allocated.
    siteFreeCameraNames(site);
    count = siteClampCameraCount(count);
    if (count == 0)
        return true;
    site.camName = static_cast<char *>(std::calloc(size_t(count), KY_CAMERA_NAME_SLOT));
    return site.camName != nullptr;
}

void siteFreeCameraNames(siteInfo &site)
{
    std::free(site.camName);
    site.camName = nullptr;
}

namespace {
bool hasNameSlot(const siteInfo &site, int channel)
{
    return site.camName && channel >= 0 && channel < siteClampCameraCount(site.camera);
}
} // namespace

QByteArray siteCameraNameBytes(const siteInfo &site, int channel)
{
    if (!hasNameSlot(site, channel))
        return {};
    return siteTextBytes(site.camName + size_t(channel) * KY_CAMERA_NAME_SLOT, KY_CAMERA_NAME_SLOT);
}

QString siteCameraName(const siteInfo &site, int channel)
{
    return QString::fromUtf8(siteCameraNameBytes(site, channel));
}

bool siteSetCameraName(siteInfo &site, int channel, const QByteArray &name)
{
    if (!hasNameSlot(site, channel))
        return false;
    siteSetText(site.camName + size_t(channel) * KY_CAMERA_NAME_SLOT, KY_CAMERA_NAME_SLOT, name);
    return true;
}

QByteArray siteDefaultCameraName(int channel)
{
    return "CAM" + QByteArray::number(channel + 1);
}

QString siteCameraLabel(const siteInfo &site, int channel)
{
    // A slot holding an empty name yields an empty label; the default is for channels without a
    // slot.
    if (hasNameSlot(site, channel))
        return siteCameraName(site, channel);
    return QString::fromLatin1(siteDefaultCameraName(channel));
}

siteInfo *siteNewRecord()
{
    auto *site = new (std::nothrow) siteInfo{};
    return site;
}

void siteDeleteRecord(siteInfo *site)
{
    if (!site)
        return;
    siteFreeCameraNames(*site);
    delete site;
}

siteInfo siteCopyWithoutNames(const siteInfo &site)
{
    // The plain copy duplicates the camName pointer; clearing it leaves the block with one owner
    // and prevents a double free.
    siteInfo copy = site;
    copy.camName = nullptr;
    return copy;
}

bool siteHasUndefinedLogin(const siteInfo &site)
{
    return siteTextBytes(site.id) == KY_UNDEFINED_CREDENTIAL;
}
