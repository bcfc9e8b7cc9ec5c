#pragma once

// Watches for the modal message boxes and file dialogs a call opens: keeps
// each box's text and answers it (OK) once it has been open `holdMs`, and
// cancels file dialogs, keeping their captions. Runs on timers, so it also
// answers boxes that a nested event loop of the code under test shows.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class ModalBoxes : public QObject
{
public:
    explicit ModalBoxes(int holdMs = 0) : holdMs(holdMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(20);
    }

    int holdMs;
    QStringList texts;        // every message box seen, in order
    QStringList fileDialogs;  // captions of the file dialogs cancelled
    int informationBoxes = 0; // boxes with the information icon
    int mostOpenAtOnce = 0;

    void clear()
    {
        texts.clear();
        fileDialogs.clear();
        informationBoxes = 0;
        mostOpenAtOnce = 0;
    }

private:
    struct Seen
    {
        QPointer<QMessageBox> box; // a gone box's address may come back
        QElapsedTimer open;
    };

    void look()
    {
        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *files = qobject_cast<QFileDialog *>(widget)) {
                fileDialogs << files->windowTitle();
                files->reject();
                continue;
            }
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box)
                continue;
            ++open;
            m_seen.removeIf([](const Seen &s) { return s.box.isNull(); });
            auto seen = std::find_if(m_seen.begin(), m_seen.end(), [box](const Seen &s) { return s.box == box; });
            if (seen == m_seen.end()) {
                texts << box->text();
                if (box->icon() == QMessageBox::Information)
                    ++informationBoxes;
                m_seen.append(Seen{box, {}});
                m_seen.last().open.start();
                seen = m_seen.end() - 1;
            }
            if (seen->open.elapsed() >= holdMs) {
                if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->accept();
            }
        }
        mostOpenAtOnce = qMax(mostOpenAtOnce, open);
    }

    QTimer m_timer;
    QList<Seen> m_seen;
};
