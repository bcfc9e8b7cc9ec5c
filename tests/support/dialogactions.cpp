#include "tests/support/dialogactions.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr double kMillimetresPerInch = 25.4;
// A properties dialog that does not come up is given up after this long.
constexpr int kPropertiesWaitMs = 5000;

template <typename T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

bool chooseFile(QFileDialog *dialog, const QString &path)
{
    // The dialog leaves its name field alone while the field has the focus:
    // the folder is chosen and the name typed into the field.
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    dialog->selectFile(file.fileName());
    if (auto *name = child<QLineEdit>(dialog, "fileNameEdit"))
        name->setText(file.fileName());
    static_cast<QDialog *>(dialog)->accept();
    return !dialog->isVisible();
}

bool printToPdf(QPrintDialog *dialog, const QString &pdf, const QSize &pagePixels, double dpi)
{
    // The page is set in the printer's properties, as the operator does; the
    // print dialog applies them to the printer when it is accepted.
    const auto pageSet = std::make_shared<bool>(false);
    QTimer::singleShot(0, dialog, [pageSet, pagePixels, dpi] {
        QWidget *properties = QApplication::activeModalWidget();
        auto *size = properties ? child<QComboBox>(properties, "pageSizeCombo") : nullptr;
        if (!size)
            return;
        size->setCurrentIndex(size->findText(QStringLiteral("Custom")));
        const auto millimetres = [dpi](int pixels) {
            return std::round(pixels / dpi * kMillimetresPerInch * 100) / 100;
        };
        child<QDoubleSpinBox>(properties, "pageWidth")->setValue(millimetres(pagePixels.width()));
        child<QDoubleSpinBox>(properties, "pageHeight")->setValue(millimetres(pagePixels.height()));
        for (const char *margin : {"topMargin", "leftMargin", "rightMargin", "bottomMargin"})
            child<QDoubleSpinBox>(properties, margin)->setValue(0);
        static_cast<QDialog *>(properties)->accept();
        *pageSet = true;
    });
    QTimer::singleShot(kPropertiesWaitMs, dialog, [] {
        auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (open && !qobject_cast<QPrintDialog *>(open))
            open->reject();
    });
    child<QPushButton>(dialog, "properties")->click();
    if (!*pageSet)
        return false;
    child<QLineEdit>(dialog, "filename")->setText(pdf);
    dialog->accept();
    return true;
}
