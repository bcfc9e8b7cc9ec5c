#include "client/setup/kysiteconfigpage.h"

namespace {

KYSiteConfigPage::Maker g_maker = nullptr;

} // namespace

void KYSiteConfigPage::setMaker(Maker maker)
{
    g_maker = maker;
}

KYSiteConfigPage *KYSiteConfigPage::create(QWidget *parent)
{
    return g_maker ? g_maker(parent) : nullptr;
}
