/*
 * Decides whether a site's recorded span can be searched and tells the operator when it cannot.
 * The zero test comes first, so a missing bound is reported as no recording and not as a wrong
 * order.
 */
#include "client/search/kysearchspan.h"

#include "client/shell/settingsapplicationname.h"
#include "common/sites/siteinfo.h"

#include <QCoreApplication>
#include <QMessageBox>

bool KYSearchSpan::usable(QWidget *dialog, const siteInfo &site)
{
    // Stays null for a usable span. The macro only marks a text for extraction, and the
    // translation is done once below in the same context.
    const char *text = nullptr;
    if (site.recStart == 0 || site.recEnd == 0)
        text = QT_TRANSLATE_NOOP("KYSearchSpan", "No recording data.\nRetry after recording.");
    else if (site.recStart >= site.recEnd)
        text = QT_TRANSLATE_NOOP("KYSearchSpan", "Abnoraml recording data.\nRetry after recording.");
    if (!text)
        return true;
    QMessageBox::warning(dialog, QLatin1String(KY_PRODUCT_NAME), QCoreApplication::translate("KYSearchSpan", text),
                         QMessageBox::Ok);
    return false;
}
