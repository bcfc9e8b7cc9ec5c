/*
 * Fills the designed About form from the product and maker names it is given and the built-in
 * version number. The constructor does all the work: icon and title first, then one rich text with
 * name, version and description, then background and size. The box is not updated after that.
 */
#include "client/shell/kyabout.h"

#include "client/clientglobals.h"
#include "ui_kyabout.h"

#include <QIcon>
#include <QPalette>

namespace {

constexpr int kIconWidth = 49;
constexpr int kIconHeight = 48;
constexpr int kHintWidth = 425;
constexpr int kHintHeight = 165;

} // namespace

KYAbout::KYAbout(const QString &productName, const QString &makerName, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(new Ui::KYAbout)
{
    ui->setupUi(this);
    QIcon icon;
    icon.addFile(QStringLiteral(":/img/logo/lumoran_icon.png"), QSize(kIconWidth, kIconHeight), QIcon::Normal,
                 QIcon::Off);
    setWindowIcon(icon);
    setWindowTitle(productName);
    ui->logo->setPixmap(icon.pixmap(QSize(kIconWidth, kIconHeight)));
    // The sentence's own full stop ends a name such as "Dravik, Inc.".
    const QString maker = makerName.endsWith(QLatin1Char('.')) ? makerName.chopped(1) : makerName;
    // Both names are escaped because the label reads HTML: a "&" or "<" in them shows as typed.
    ui->info->setHtml(QStringLiteral("<b><h1>") + productName.toHtmlEscaped() + QStringLiteral("</h1></b><b>") +
                  versionText(KY_APP_VERSION) + QStringLiteral("</b><br>") +
                  tr("Video surveillance client by %1.<br>Connects to the units of your sites, shows their live "
                     "pictures and events, and plays back their recordings.")
                      .arg(maker.toHtmlEscaped()));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // One plain colour for the active, inactive and disabled states alike.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(palette.color(QPalette::Window)));
    setPalette(palette);
    adjustSize();
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QWidget::close);
}

KYAbout::~KYAbout()
{
    delete ui;
}

// A fixed size, not worked out from the texts; adjustSize() in the constructor starts from it.
QSize KYAbout::sizeHint() const
{
    return QSize(kHintWidth, kHintHeight);
}

QString KYAbout::versionText(int version)
{
    // Below four digits there is nothing for the third part, so the whole number goes in the
    // first.
    const QString digits = QString::number(version);
    if (digits.size() < 4)
        return tr("Version %1.%2.%3").arg(digits, QString(), QString());
    return tr("Version %1.%2.%3").arg(digits.left(1), digits.mid(1, 2), digits.mid(3));
}
