#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Answers the modal windows a test step opens, from inside their own event
// loops, as the operator would. Every message box that shows is recorded
// (its text) and answered with `boxAnswer` (or its only button); every other
// modal dialog that shows goes to the next handler queued with onDialog(),
// which fills and ends it; one without a handler is rejected and recorded as
// unexpected. A dialog run again (the same object) counts as a new one.
// Dialogs a test shows itself without modality are left to the test.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QWidget *dialog)>;

    ModalAnswerer();
    ~ModalAnswerer() override;

    void onDialog(Handler handler) { m_handlers.append(std::move(handler)); }
    // A window the test shows and drives itself, modal or not.
    void ignore(QWidget *window);
    int pendingHandlers() const { return int(m_handlers.size()); }

    // Texts of the message boxes answered so far, in order.
    QStringList boxes;
    // Titles of the message boxes, in order.
    QStringList boxTitles;
    // Object names of dialogs that showed without a handler.
    QStringList unexpected;
    // The button pressed on a box that has it (Yes, No, Ok...).
    int boxAnswer = 0x00000400; // QMessageBox::Ok

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answer(QPointer<QWidget> window);

    QList<Handler> m_handlers;
    QList<const QObject *> m_ignored;
};
