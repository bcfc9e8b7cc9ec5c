// What a start of scripts/run.sh costs once everything is installed and
// built: the package check asks dpkg once for every package, and the build
// step configures a tree only once for the same options. The scripts run
// from a copy of the scripts folder, with stand-ins for dpkg-query, apt-get
// and cmake that record each call, so nothing is installed or built.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kScriptWaitMs = 60000;

bool writeProgram(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A stand-in that appends its arguments as one line to <calls>/<name>.
QByteArray recordingStandIn(const QString &calls, const QByteArray &name, const QByteArray &then = QByteArray())
{
    return "#!/bin/bash\nprintf '%s\\n' \"$*\" >>'" + calls.toUtf8() + "/" + name + "'\n" + then;
}

} // namespace

class TestStartScripts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void packageCheckAsksOnce_data();
    void packageCheckAsksOnce();
    void secondBuildDoesNotConfigure();

private:
    // Runs a script of the copy; its exit code, or -1 when it did not end.
    int run(const QString &script, const QStringList &arguments = {});
    QStringList calls(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_bin;
    QString m_calls;
};

void TestStartScripts::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QDir root(m_root->path());
    QVERIFY(root.mkpath(QStringLiteral("scripts")) && root.mkpath(QStringLiteral("bin")) &&
            root.mkpath(QStringLiteral("calls")));
    for (const char *script : {"install-deps.sh", "build.sh"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIV_SOURCE_DIR "/scripts/") + QLatin1String(script),
                            root.filePath(QStringLiteral("scripts/")) + QLatin1String(script)));
    m_bin = root.filePath(QStringLiteral("bin"));
    m_calls = root.filePath(QStringLiteral("calls"));
}

int TestStartScripts::run(const QString &script, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), m_bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("bash"), QStringList{m_root->filePath(QStringLiteral("scripts/")) + script} + arguments);
    if (!process.waitForFinished(kScriptWaitMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QStringList TestStartScripts::calls(const QString &name) const
{
    QFile file(m_calls + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// dpkg-query is asked once, whatever it answers; only what is not installed
// goes to apt-get.
void TestStartScripts::packageCheckAsksOnce_data()
{
    QTest::addColumn<QString>("absent");
    QTest::newRow("everything installed") << QString();
    QTest::newRow("cmake only half removed") << QStringLiteral("cmake");
}

void TestStartScripts::packageCheckAsksOnce()
{
    QFETCH(QString, absent);
    // Answers "installed" for every package named, but the absent one, which
    // is left with its configuration files only.
    const QByteArray answer = "for p in \"${@:3}\"; do\n"
                              "  if [[ $p == '" + absent.toUtf8() + "' ]]; then echo \"$p deinstall ok config-files\";\n"
                              "  else echo \"$p install ok installed\"; fi\n"
                              "done\n";
    QVERIFY(writeProgram(m_bin + QStringLiteral("/dpkg-query"), recordingStandIn(m_calls, "dpkg-query", answer)));
    QVERIFY(writeProgram(m_bin + QStringLiteral("/apt-get"), recordingStandIn(m_calls, "apt-get")));
    QVERIFY(writeProgram(m_bin + QStringLiteral("/sudo"), "#!/bin/bash\nexec \"$@\"\n"));
    QCOMPARE(run(QStringLiteral("install-deps.sh")), 0);

    const QStringList asked = calls(QStringLiteral("dpkg-query"));
    QCOMPARE(asked.size(), 1);
    // Every package of the list in that one question.
    QVERIFY2(asked.first().contains(QLatin1String(" cmake ")) && asked.first().contains(QLatin1String(" xvfb ")),
             qPrintable(asked.first()));
    const QStringList installs = calls(QStringLiteral("apt-get")).filter(QStringLiteral("install"));
    if (absent.isEmpty()) {
        QVERIFY(calls(QStringLiteral("apt-get")).isEmpty());
    } else {
        QCOMPARE(installs.size(), 1);
        QVERIFY2(installs.first().endsWith(QLatin1String(" ") + absent), qPrintable(installs.first()));
    }
}

// The first build configures its tree; a second with the same options only
// builds (the build itself runs CMake again when the lists changed).
void TestStartScripts::secondBuildDoesNotConfigure()
{
    const QByteArray configure = "for ((i = 1; i <= $#; i++)); do\n"
                                 "  if [[ ${!i} == -B ]]; then j=$((i + 1)); mkdir -p \"${!j}\"; : >\"${!j}/build.ninja\"; fi\n"
                                 "done\n";
    QVERIFY(writeProgram(m_bin + QStringLiteral("/cmake"), recordingStandIn(m_calls, "cmake", configure)));
    QCOMPARE(run(QStringLiteral("build.sh")), 0);
    QCOMPARE(run(QStringLiteral("build.sh")), 0);
    const QRegularExpression configureCall(QStringLiteral("^-S \\. -B build/run -G Ninja "));
    const QStringList all = calls(QStringLiteral("cmake"));
    QCOMPARE(all.filter(configureCall).size(), 1);
    QCOMPARE(all.filter(QStringLiteral("--build build/run")).size(), 2);

    // Other options (the test build) configure their own tree.
    QCOMPARE(run(QStringLiteral("build.sh"), {QStringLiteral("--ci")}), 0);
    QCOMPARE(calls(QStringLiteral("cmake")).filter(QStringLiteral("-B build/ci")).size(), 1);
}

QTEST_GUILESS_MAIN(TestStartScripts)
#include "tst_startscripts.moc"
