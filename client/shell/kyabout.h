#pragma once

#include <QDialog>

namespace Ui {
class KYAbout;
}

// The About box: product icon and name, the version line from
// KY_APP_VERSION and a short text about the maker.
class KYAbout : public QDialog
{
    Q_OBJECT

public:
    KYAbout(const QString &productName, const QString &makerName, QWidget *parent = nullptr,
            Qt::WindowFlags flags = Qt::WindowFlags());
    ~KYAbout() override;

    QSize sizeHint() const override;

    // "Version 1.04.014" for 104014: the first digit, the next two, the rest.
    static QString versionText(int version);

    Ui::KYAbout *ui;
};
