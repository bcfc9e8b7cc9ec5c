/*
 * Compares the date with the site's end rule, then the second of the day with a window as long as
 * the shift.
 */
#include "common/playback/kydstend.h"

#include "common/sites/siteinfo.h"

bool kyInDstEndHour(const siteInfo &site, int month, int day, int secondsOfDay)
{
    if (site.dstBias == 0)
        return false;
    if (month != site.dstEndMonth || day != site.dstEndDay)
        return false;
    // With end 7200 and shift 3600, seconds 7200 to 10800 match and 10801 does not.
    const long long end = site.dstEndTime;
    return secondsOfDay >= end && secondsOfDay <= end + (long long)site.dstBias;
}
