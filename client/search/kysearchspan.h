#pragma once

struct siteInfo;
class QWidget;

namespace KYSearchSpan {

// Whether the site's recorded span can be searched; otherwise the operator
// is told why ("No recording data." without a bound, "Abnoraml recording
// data." when it starts at or after its end) and false comes back.
bool usable(QWidget *dialog, const siteInfo &site);

} // namespace KYSearchSpan
