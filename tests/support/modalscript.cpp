#include "tests/support/modalscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>

#include <cmath>
#include <memory>

namespace {

constexpr int kPollMs = 20;
// A dialog no step answers is rejected after this many polls (4 s).
constexpr int kUnexpectedPolls = 200;
// The properties dialog of the print dialog opens modally over it.
constexpr int kPropertiesWaitMs = 5000;
constexpr double kMillimetresPerInch = 25.4;

QWidget *activeModal()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return nullptr;
}

// The widget of that type and name inside the dialog, or null.
template <typename T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

ModalScript::ModalScript()
{
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer.start(kPollMs);
}

ModalScript::~ModalScript() = default;

ModalScript &ModalScript::then(Step step)
{
    m_steps.append(std::move(step));
    return *this;
}

void ModalScript::poll()
{
    // A step that opens a dialog of its own runs a nested event loop.
    if (m_busy)
        return;
    m_busy = true;
    pollOnce();
    m_busy = false;
}

void ModalScript::pollOnce()
{
    QWidget *modal = activeModal();
    if (!modal || !modal->isVisible()) {
        m_waitingOn = nullptr;
        return;
    }
    if (!m_steps.isEmpty() && m_steps.first()(modal)) {
        m_steps.removeFirst();
        m_waitingOn = nullptr;
        return;
    }
    if (modal != m_waitingOn) {
        m_waitingOn = modal;
        m_waitedPolls = 0;
        return;
    }
    if (++m_waitedPolls < kUnexpectedPolls)
        return;
    m_unexpected << QString::fromLatin1(modal->metaObject()->className());
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        m_unexpected.last() += QStringLiteral(": ") + box->text();
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
    m_waitingOn = nullptr;
}

ModalScript::Step ModalScript::messageBox(QMessageBox::StandardButton button, QString *text)
{
    return [button, text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        if (text)
            *text = box->text();
        if (QAbstractButton *answer = box->button(button))
            answer->click();
        else
            box->reject();
        return true;
    };
}

ModalScript::Step ModalScript::chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        // The dialog does not change the name field while it has the focus:
        // the folder is chosen and the name typed into the field.
        const QFileInfo file(path);
        dialog->setDirectory(file.absolutePath());
        dialog->selectFile(file.fileName());
        if (auto *name = child<QLineEdit>(dialog, "fileNameEdit"))
            name->setText(file.fileName());
        static_cast<QDialog *>(dialog)->accept();
        return !dialog->isVisible();
    };
}

ModalScript::Step ModalScript::printToPdf(const QString &pdf, const QSize &pagePixels, double dpi)
{
    return [pdf, pagePixels, dpi](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        // The page is set in the printer's properties, as the operator does;
        // the dialog applies them to the printer when it is accepted.
        const auto pageSet = std::make_shared<bool>(false);
        QTimer::singleShot(0, dialog, [pageSet, pagePixels, dpi] {
            QWidget *properties = activeModal();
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
            // A properties dialog that did not answer is closed, so the
            // print dialog can be answered and the test reports the page.
            if (auto *open = qobject_cast<QDialog *>(activeModal()); open && !qobject_cast<QPrintDialog *>(open))
                open->reject();
        });
        child<QPushButton>(dialog, "properties")->click();
        if (!*pageSet)
            return false;
        child<QLineEdit>(dialog, "filename")->setText(pdf);
        dialog->accept();
        return true;
    };
}

ModalScript::Step ModalScript::dialog(const char *className, std::function<void(QDialog *)> act)
{
    const QByteArray name(className);
    return [name, act](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || name != dialog->metaObject()->className())
            return false;
        act(dialog);
        return true;
    };
}

ModalScript::Step ModalScript::reject(const char *className)
{
    return dialog(className, [](QDialog *dialog) { dialog->reject(); });
}
