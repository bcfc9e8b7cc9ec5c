// The site list set-up inside network namespaces that
// tests/discovery/netns-discovery.sh creates ("changeip"): the unit is found
// by the real broadcast on UDP port 1010 across a veth pair, given a new
// address, mask, gateway and port by the address change broadcast to
// 255.255.255.255:1010 with this computer's real MAC address, and saved with
// them. Run directly, it skips.
#include "client/setup/kysiteadd.h"
#include "client/setup/kysitesetup.h"
#include "common/sites/kydiscovery.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "platform/localmac.h"
#include "tests/support/modalanswer.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

class TestSiteAddNetns : public QObject
{
    Q_OBJECT

private slots:
    void changeAcrossVeth();
};

void TestSiteAddNetns::changeAcrossVeth()
{
    if (qgetenv("TESSIV_NETNS_CASE") != "changeip")
        QSKIP("runs inside the network namespaces of netns-discovery.sh (changeip)");
    const QJsonObject ready = QJsonDocument::fromJson(qgetenv("TESSIV_RESPONDER_READY")).object();
    const QJsonObject unit = ready.value(QStringLiteral("units")).toArray().at(0).toObject();
    QVERIFY(!unit.isEmpty());
    // This computer's address: the veth's, as the platform lists it.
    std::array<uint8_t, 6> mac{};
    QVERIFY(localMacAddress(mac));

    QTemporaryDir dir;
    KYSiteManager registry;
    registry.setSitePath(dir.path() + QStringLiteral("/remotesite.xml"));
    // The defaults: broadcast to 255.255.255.255, port 1010 both ways.
    QCOMPARE(DiscoverySettings().port, quint16(1010));
    KYSiteSetup setup;
    setup.setSiteManager(&registry);
    connect(&setup, &KYSiteSetup::refreshTree, this, [&](QTreeWidget *tree) {
        setup.setSiteListSaved(registry.saveSiteSetupResult(tree, setup.addedUnitLookup()));
    });
    ModalAnswer answers;
    answers.ignore(&setup);
    setup.loadForRemoteSite();
    setup.show();
    QTreeWidget *lan = setup.lanTree();
    QTRY_COMPARE_WITH_TIMEOUT(lan->topLevelItemCount(), 1, 15000);
    QCOMPARE(setup.discovery->unitAt(0)->macText(), unit.value("mac").toString());
    lan->setCurrentItem(lan->topLevelItem(0));

    answers.onDialog([](QDialog *window) {
        auto *dialog = qobject_cast<KYSiteAdd *>(window);
        QVERIFY(dialog);
        const auto field = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(name); };
        field("editSiteName")->setText(QStringLiteral("Moved"));
        field("editUserId")->setText(QStringLiteral("admin"));
        field("editUserPw")->setText(QStringLiteral("s3cret"));
        dialog->findChild<QCheckBox *>("checkIp")->click();
        field("editIp")->setText(QStringLiteral("10.213.0.77"));
        field("editMask")->setText(QStringLiteral("255.255.255.0"));
        field("editGway")->setText(QStringLiteral("10.213.0.1"));
        field("editPort")->setText(QStringLiteral("9177"));
        dialog->findChild<QPushButton *>("butOk")->click();
    });
    setup.addSite();
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join('|')));
    QCOMPARE(setup.siteTree()->topLevelItem(0)->childCount(), 1);

    setup.findChild<QPushButton *>("btnApply")->click();
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("Configuration is saved.")});
    QVERIFY(registry.loadXML());
    QCOMPARE(registry.sites().size(), 1);
    const siteInfo *moved = registry.sites().first();
    QCOMPARE(siteText(moved->name), QStringLiteral("Moved"));
    QCOMPARE(siteText(moved->ip), QStringLiteral("10.213.0.77"));
    QCOMPARE(int(moved->port), 9177);
    QCOMPARE(siteText(moved->mac), unit.value("mac").toString());

    // The unit answers the next search from its new address.
    setup.refreshNetwork();
    QTRY_COMPARE_WITH_TIMEOUT(lan->topLevelItemCount(), 1, 15000);
    QCOMPARE(setup.discovery->unitAt(0)->ip(), QByteArray("10.213.0.77"));
    QCOMPARE(setup.discovery->unitAt(0)->port(), 9177u);
}

QTEST_MAIN(TestSiteAddNetns)
#include "tst_siteaddnetns.moc"
