#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal dialogs that code under test runs with exec(), one step
// after the other, while the test's call into that code has not returned.
// A step looks at the active modal widget and answers it when it is the
// dialog the step expects; a dialog no step expects is rejected after a
// while and recorded, so a surprise fails the test instead of hanging it.
class ModalScript : public QObject
{
public:
    // True when the step answered the widget; false leaves it for later.
    using Step = std::function<bool(QWidget *modal)>;

    ModalScript();
    ~ModalScript() override;

    // Appends a step; the script runs from construction on.
    ModalScript &then(Step step);

    bool done() const { return m_steps.isEmpty(); }
    int remaining() const { return int(m_steps.size()); }
    // Class names of the dialogs no step expected, in the order they came.
    const QStringList &unexpected() const { return m_unexpected; }

    // A message box: its text goes to *text, then `button` is clicked.
    static Step messageBox(QMessageBox::StandardButton button, QString *text = nullptr);
    // The file dialog chooses `path` and is accepted.
    static Step chooseFile(const QString &path);
    // The print dialog prints to the PDF file on a custom page of the given
    // size in device pixels at `dpi`, without margins.
    static Step printToPdf(const QString &pdf, const QSize &pagePixels, double dpi);
    // The dialog of that class (any QDialog subclass by meta-object class
    // name) gets `act`, which answers it.
    static Step dialog(const char *className, std::function<void(QDialog *)> act);
    // Rejects the next dialog of that class.
    static Step reject(const char *className);

private:
    void poll();
    void pollOnce();

    QList<Step> m_steps;
    QStringList m_unexpected;
    QTimer m_timer;
    QWidget *m_waitingOn = nullptr;
    int m_waitedPolls = 0;
    bool m_busy = false;
};
