#include "client/shell/kyfiledialog.h"

#include <QFileDialog>
#include <QRegularExpression>

QString KYFileDialog::filterSuffix(const QString &filter)
{
    // "Name (*.a *.b)": the patterns are inside the last parentheses; a
    // filter without them is a pattern list itself.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        patterns = filter.mid(open + 1, close - open - 1);
    static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
    static const QRegularExpression wildcards(QStringLiteral("[*?\\[\\]]"));
    for (const QString &pattern : patterns.split(separators, Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(QLatin1String("*.")))
            continue;
        const QString suffix = pattern.mid(2);
        // "*.*" takes any name: nothing to add.
        return suffix.contains(wildcards) ? QString() : suffix;
    }
    return QString();
}

namespace {

// Takes the suffix of the filter selected when the name is accepted, however
// the filter was chosen; the dialog adds it before it asks about replacing a
// file, so the question is about the file that will be written.
class SuffixedSaveDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        setDefaultSuffix(KYFileDialog::filterSuffix(selectedNameFilter()));
        QFileDialog::accept();
    }
};

} // namespace

QString KYFileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                      const QString &filters, QString *selectedFilter)
{
    SuffixedSaveDialog dialog(parent, caption, start, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    dialog.setDefaultSuffix(filterSuffix(dialog.selectedNameFilter()));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}
