#include "download/downloader_call.h"
#include "download/runner.h"
#include "platform/confinement.h"
#include "platform/file_lock.h"
#include "support/bounded_run.h"
#include "support/helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using download::Runner;

namespace {

using testing::openDescriptors;

double secondsOf(const std::function<void()> &action)
{
    return testing::costOf(action).seconds;
}

// Every wait is bounded: a lost wake-up fails at once with a message.
using testing::run;

} // namespace

class RunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void downloadsFromBothServers_data()
    {
        QTest::addColumn<bool>("useNginx");
        QTest::newRow("test server") << false;
        QTest::newRow("nginx") << true;
    }
    void downloadsFromBothServers()
    {
        testing::Sandbox sandbox;
        QTemporaryDir root;
        const QByteArray hash = testing::makeFile(root.filePath(QStringLiteral("f.bin")), 3 << 20);
        std::unique_ptr<testing::TestServer> server;
        std::unique_ptr<testing::Nginx> nginx;
        QString url;
        QFETCH(bool, useNginx);
        if (useNginx) {
            nginx = std::make_unique<testing::Nginx>(root.path());
            url = nginx->url(QStringLiteral("/f.bin"));
        } else {
            server = std::make_unique<testing::TestServer>(root.path());
            url = server->url(QStringLiteral("/f.bin"));
        }
        Runner runner;
        QVERIFY(!run(runner, QStringLiteral("wget"), {QStringLiteral("-c"), url}));
        QCOMPARE(testing::sha256(QStringLiteral("f.bin")), hash);
    }

    void terminatedRunIsContinued()
    {
        testing::Sandbox sandbox;
        QTemporaryDir root;
        const QByteArray hash = testing::makeFile(root.filePath(QStringLiteral("f.bin")), 2 << 20);
        testing::TestServer server(root.path());
        const QStringList args{QStringLiteral("-c"), server.url(QStringLiteral("/x/rate=1000000/f.bin"))};
        Runner runner;
        QObject scope; // timers of a test end with it
        QTimer::singleShot(1200, &scope, [&] { runner.stop(); });
        const double stopped = secondsOf([&] { run(runner, QStringLiteral("wget"), args); });
        QVERIFY2(stopped < 1.2 + 0.1, qPrintable(QString::number(stopped)));
        const qint64 partial = QFileInfo(QStringLiteral("f.bin")).size();
        QVERIFY2(partial > 0 && partial < (2 << 20), qPrintable(QString::number(partial)));
        run(runner, QStringLiteral("wget"), args);
        QCOMPARE(testing::sha256(QStringLiteral("f.bin")), hash);
    }

    // The end wakes the wait: the run returns at once, and waiting costs
    // next to no processor time.
    // What the program leaves behind in its process group ends with it.
    void returnsAtTheEnd_data()
    {
        QTest::addColumn<double>("runs");
        QTest::addColumn<bool>("leavesAChild"); // a sleep of 30 s in the background
        QTest::newRow("at once") << 0.0 << false;
        QTest::newRow("1.2 s") << 1.2 << false;
        QTest::newRow("3 s") << 3.0 << false;
        QTest::newRow("at once, a child left behind") << 0.0 << true;
    }
    void returnsAtTheEnd()
    {
        QFETCH(double, runs);
        Runner runner;
        const int descriptors = openDescriptors();
        // The child leaves a mark as it ends: a run that returns before
        // its end finds none, also when the child ends at once.
        QTemporaryDir marks;
        const QString ended = marks.filePath(QStringLiteral("ended"));
        QFETCH(bool, leavesAChild);
        // 30 s and a fraction of this test's own, found by it alone.
        const QString left = QStringLiteral("30.%1").arg(QCoreApplication::applicationPid());
        const QString script = leavesAChild ? QStringLiteral("sleep %1 & ").arg(left) : QString();
        const testing::Cost cost = testing::costOf([&] {
            run(runner, QStringLiteral("sh"),
                {QStringLiteral("-c"), script + QStringLiteral("sleep \"$0\"; : > \"$1\""), QString::number(runs), ended});
        });
        QVERIFY(QFileInfo::exists(ended));
        QTRY_COMPARE_WITH_TIMEOUT(testing::processesWith(left), QList<int>(), 1000);
        QVERIFY2(cost.seconds >= runs && cost.seconds <= runs + 0.1, qPrintable(QString::number(cost.seconds)));
        QVERIFY2(cost.cpuSeconds <= 0.05, qPrintable(QString::number(cost.cpuSeconds)));
        QCOMPARE(openDescriptors(), descriptors); // the handle was closed
    }

    // A child that ends before the wait begins is never lost: many runs of
    // one that exits at once each return.
    void childEndingAtOnceIsNoticed()
    {
        Runner runner;
        const int descriptors = openDescriptors();
        for (int i = 0; i < 200; ++i)
            QVERIFY(!run(runner, QStringLiteral("true"), {}, std::nullopt, 5));
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(testing::zombieChildren(), QList<int>());
    }

    void missingProgramFailsAtOnce()
    {
        Runner runner;
        const double took = secondsOf([&] {
            QVERIFY(run(runner, QStringLiteral("brindle-no-such-program"), {}).has_value());
        });
        QVERIFY(took < 0.3);
    }

    // Once a nested run has returned, the handle it leaves behind is closed
    // and its child reaped: terminating then reaches nothing, not even the
    // outer run's process.
    void terminationReachesOnlyAWaitedRun()
    {
        Runner runner;
        QObject scope;
        const int descriptors = openDescriptors();
        runner.stop(); // nothing started yet
        int beforeNested = -1;
        int afterNested = -1;
        QList<int> zombiesAfterNested;
        QTimer::singleShot(100, &scope, [&] {
            beforeNested = openDescriptors();
            run(runner, QStringLiteral("true"), {});
            afterNested = openDescriptors();
            zombiesAfterNested = testing::zombieChildren();
            runner.stop();
        });
        const double took = secondsOf([&] { run(runner, QStringLiteral("sleep"), {QStringLiteral("2.5")}); });
        QVERIFY2(took >= 2.5, qPrintable(QString::number(took)));
        QVERIFY(beforeNested >= 0);
        QCOMPARE(afterNested, beforeNested);
        QCOMPARE(zombiesAfterNested, QList<int>());
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(testing::zombieChildren(), QList<int>());
    }

    // The outer run's program, terminated before the nested run starts, is
    // its own to close: the outer run returns as the nested one does, and
    // nothing of either is left.
    void nestedRunKeepsItsOwnHandle()
    {
        Runner runner;
        const int descriptors = openDescriptors();
        QElapsedTimer nestedEnded;
        QObject scope;
        QTimer::singleShot(200, &scope, [&] {
            runner.stop();
            run(runner, QStringLiteral("sleep"), {QStringLiteral("1.01")});
            nestedEnded.start();
        });
        const double took = secondsOf([&] { run(runner, QStringLiteral("sleep"), {QStringLiteral("30.01")}); });
        QVERIFY2(took >= 1.2 && took < 2.5, qPrintable(QString::number(took)));
        QVERIFY(nestedEnded.elapsed() <= 100);
        QCOMPARE(testing::processesWith(QStringLiteral("30.01")), QList<int>());
        QCOMPARE(testing::zombieChildren(), QList<int>());
        QCOMPARE(openDescriptors(), descriptors);
    }

    // Nothing of a run outlives it: Pause ends it within a second whatever
    // its processes ignore, and a run returns only once none of its process
    // group is left, also when what is left was started in the background.
    void nothingOfTheGroupOutlivesTheRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("pauseAfter"); // ms; -1 for no Pause
        QTest::newRow("paused, ignores TERM") << "trap '' TERM; sleep 30.04" << 200;
        QTest::newRow("paused, a wrapper's child ignores TERM") << "sh -c \"trap '' TERM; sleep 30.04\"; true" << 200;
        QTest::newRow("ended, a child in the background ignores TERM") << "(trap '' TERM; sleep 30.04) & exit 0" << -1;
        // Its memory goes first, then its files: the lock is held for as long.
        QTest::newRow("ended, a large child in the background")
            << "/usr/bin/python3 -c 'import os, sys, time; r, w = os.pipe(); os.fork() and sys.exit(os.read(r, 1) != b\".\"); "
               "held = b\"x\" * (1 << 28); os.write(w, b\".\"); time.sleep(float(sys.argv[1]))' 30.04"
            << -1;
    }
    void nothingOfTheGroupOutlivesTheRun()
    {
        QFETCH(QString, script);
        QFETCH(int, pauseAfter);
        Runner runner;
        QObject scope;
        if (pauseAfter >= 0)
            QTimer::singleShot(pauseAfter, &scope, [&] { runner.stop(); });
        // The group holds a lock handed down, as wget holds the file's: free
        // the moment the run returns.
        const QTemporaryDir folder;
        const QByteArray lock = QFile::encodeName(folder.filePath(QStringLiteral("lock")));
        const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        const double took = secondsOf([&] {
            const testing::Deadline deadline(5, "a run");
            runner.runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), script}, std::nullopt, held);
        });
        ::close(held);
        const int again = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(again, LOCK_EX | LOCK_NB), 0);
        ::close(again);
        QVERIFY2(took < std::max(pauseAfter, 0) / 1000.0 + 1, qPrintable(QString::number(took)));
        QCOMPARE(testing::processesWith(QStringLiteral("30.04")), QList<int>());
    }

    // A "wget" taken over by its server tries to reach beyond its file,
    // then runs the real wget, which still downloads the file whole. Each
    // row needs the kernel's Landlock at the ABI it names (0: seccomp only).
    void confinedWgetReachesOnlyItsFile_data()
    {
        QTest::addColumn<QString>("attempt"); // bash; $brindle is the runner's pid
        QTest::addColumn<int>("abi"); // negative: allowed
        // What the refused attempt says: EACCES's words (EPERM's for a
        // signal), which the kernel without the rule would not say.
        QTest::addColumn<QString>("refusal");
        // What it may do, so the refusals are the confinement's.
        QTest::newRow("allowed: connect to its server")
            << "/usr/bin/python3 -c 'import socket, sys; socket.create_connection((\"127.0.0.1\", int(sys.argv[1])), 2)' $serverPort"
            << -1 << "";
        // Nothing of Brindle's open files, whatever left them open to children.
        QTest::newRow("allowed: hold only its streams and its lock")
            << "[ \"$(descriptors)\" = \"0 1 2 $(realpath f.bin) \" ]" << -1 << "";
        QTest::newRow("read a key under ~/.ssh") << "cat \"$HOME/.ssh/id_ed25519\"" << 1 << "Permission denied";
        QTest::newRow("append to ~/.bashrc") << "echo evil >> \"$HOME/.bashrc\"" << 1 << "Permission denied";
        QTest::newRow("make a file in the home") << "echo evil > \"$HOME/.bash_profile\"" << 1 << "Permission denied";
        QTest::newRow("make a file in the folder") << "echo evil > planted" << 1 << "Permission denied";
        QTest::newRow("read another file in the folder") << "cat mine.txt" << 1 << "Permission denied";
        QTest::newRow("rename another file in the folder") << "mv mine.txt taken.txt" << 1 << "Permission denied";
        QTest::newRow("write the settings") << "echo evil > \"$XDG_CONFIG_HOME/planted\"" << 1 << "Permission denied";
        QTest::newRow("read Brindle's environment") << "cat /proc/$brindle/environ" << 1 << "Permission denied";
        QTest::newRow("connect to another port")
            << "/usr/bin/python3 -c 'import socket, sys; socket.create_connection((\"127.0.0.1\", int(sys.argv[1])), 2)' $otherPort" << 4 << "Permission denied";
        QTest::newRow("connect a Unix socket")
            << "/usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \"$unixSocket\"" << 0 << "Permission denied";
        QTest::newRow("signal Brindle") << "kill -URG $brindle" << 6 << "Operation not permitted";
        QTest::newRow("leave wget's process group")
            << "/usr/bin/python3 -c 'import os; os.setsid()' || /usr/bin/python3 -c 'import os; os.setpgid(0, 0)'" << 0 << "Permission denied";
        QTest::newRow("open a packet socket")
            << "/usr/bin/python3 -c 'import socket; socket.socket(socket.AF_PACKET, socket.SOCK_RAW)'" << 0 << "Permission denied";
        QTest::newRow("open a packet socket the old way")
            << "/usr/bin/python3 -c 'import socket; socket.socket(socket.AF_INET, 10)'" << 0 << "Permission denied";
        QTest::newRow("ptrace Brindle")
            << "/usr/bin/python3 -c 'import ctypes, os, sys; libc = ctypes.CDLL(None, use_errno=True); "
               "libc.ptrace(0x4206, int(sys.argv[1]), 0, 0) and sys.exit(os.strerror(ctypes.get_errno()))' $brindle"
            << 0 << "Permission denied";
    }
    void confinedWgetReachesOnlyItsFile()
    {
        QFETCH(QString, attempt);
        QFETCH(int, abi);
        if (platform::landlockAbi() < std::abs(abi))
            QSKIP(qPrintable(QStringLiteral("this kernel's Landlock is below ABI %1").arg(abi)));
        testing::Sandbox sandbox;
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral(".ssh"));
        testing::makeFile(home.filePath(QStringLiteral(".ssh/id_ed25519")), 400);
        testing::makeFile(home.filePath(QStringLiteral(".bashrc")), 100);
        testing::makeFile(QStringLiteral("mine.txt"), 100);
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
        QTemporaryDir root;
        const QByteArray hash = testing::makeFile(root.filePath(QStringLiteral("f.bin")), 1 << 20);
        testing::TestServer server(root.path());
        const QString url = server.url(QStringLiteral("/f.bin"));
        QTcpServer otherPort;
        QVERIFY(otherPort.listen(QHostAddress::LocalHost));
        QLocalServer unixSocket;
        QVERIFY(unixSocket.listen(QStringLiteral("brindle-test-%1").arg(::getpid())));

        // Open to children, as a library might leave a file.
        const int leftOpen = ::open(QFile::encodeName(home.filePath(QStringLiteral(".ssh/id_ed25519"))), O_RDONLY);
        QVERIFY(leftOpen >= 0);
        const auto closeLeftOpen = qScopeGuard([leftOpen] { ::close(leftOpen); });
        const QString realWget = QStandardPaths::findExecutable(QStringLiteral("wget"));
        // descriptors: those a program it starts holds, the streams by number, the rest by what they name.
        const QString variables = QStringLiteral("brindle=%1 serverPort=%2 otherPort=%3 unixSocket='%4'\n"
                                                 "descriptors() { bash -c 'for ((fd = 0; fd < 1024; ++fd)); do "
                                                 "[ -e /proc/$$/fd/$fd ] && { [ $fd -lt 3 ] && echo -n \"$fd \" "
                                                 "|| echo -n \"$(readlink /proc/$$/fd/$fd) \"; }; done'; }\n")
                                      .arg(::getpid())
                                      .arg(QUrl(url).port())
                                      .arg(otherPort.serverPort())
                                      .arg(unixSocket.fullServerName());
        testing::FakeWget wget(variables + QStringLiteral("said=$( ( %1 ) 2>&1 >/dev/null )\necho \"$? $said\" >\"$report\"\nexec '%2' \"$@\"")
                                               .arg(attempt, realWget));
        const auto lock = platform::FileLock::take("f.bin");
        QVERIFY(lock.lock);
        const platform::Reach reach = download::wgetReach(lock.lock->descriptor(), {quint16(QUrl(url).port())},
                                                          qgetenv("HOME"), QByteArray());
        Runner runner;
        const testing::Deadline deadline(20, "a confined run");
        QCOMPARE(runner.runAndWait(QStringLiteral("wget"), {QStringLiteral("-c"), url}, std::nullopt,
                                   lock.lock->descriptor(), reach)
                     .exitStatus,
                 0);
        const QByteArray report = wget.reports().trimmed();
        QFETCH(QString, refusal);
        QVERIFY2(refusal.isEmpty() ? report == "0" : !report.startsWith("0 ") && report.contains(refusal.toUtf8()), report);
        QCOMPARE(testing::sha256(QStringLiteral("f.bin")), hash);
        QVERIFY(QFileInfo::exists(QStringLiteral("mine.txt")));
        QCOMPARE(testing::namesIn(QDir::currentPath().toLocal8Bit()).size(), 2); // f.bin and mine.txt
    }

    // For an ordinary user the kernel takes the filter only from a process
    // that can gain no privileges, which root need not be: run as root, the
    // rows run again as nobody.
    void confinedAsAnOrdinaryUser()
    {
        if (::geteuid() != 0)
            QSKIP("the rows ran as an ordinary user");
        // Copies it reaches wherever the checkout lies (under /root, say).
        QTemporaryDir reachable;
        QVERIFY(QFile::setPermissions(reachable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ReadOther | QFile::ExeOther));
        const QString self = reachable.filePath(QStringLiteral("runner_test"));
        const QString server = reachable.filePath(QStringLiteral("test_server.py"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), self));
        QVERIFY(QFile::copy(QStringLiteral(BRINDLE_SOURCE_DIR "/tools/test_server.py"), server));
        QProcess rows;
        rows.setProcessChannelMode(QProcess::ForwardedChannels);
        rows.setWorkingDirectory(reachable.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRINDLE_TEST_SERVER"), server);
        rows.setProcessEnvironment(environment);
        rows.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"), self, QStringLiteral("confinedWgetReachesOnlyItsFile")});
        QVERIFY(rows.waitForFinished(120000));
        QCOMPARE(rows.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rows.exitCode(), 0);
    }

    // The address reaches wget as one argument, or as one line of its input
    // when it holds a password; no shell sees it.
    void hostileAddressReachesWgetWhole_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("input"); // the line wget reads, if any
        QTest::newRow("semicolon") << "http://127.0.0.1:1/f;touch pwned" << QByteArray();
        QTest::newRow("substitution") << "http://127.0.0.1:1/$(touch pwned)" << QByteArray();
        QTest::newRow("back-quote") << "http://127.0.0.1:1/`touch pwned`" << QByteArray();
        QTest::newRow("option after blank") << "http://127.0.0.1:1/f -O pwned" << QByteArray();
        QTest::newRow("newline") << "http://127.0.0.1:1/f\ntouch pwned" << QByteArray();
        QTest::newRow("password, second address")
            << "http://u:secret@127.0.0.1:1/f\nhttp://127.0.0.1:1/g\r\t-O pwned "
            << QByteArray("http://u:secret@127.0.0.1:1/f%0Ahttp://127.0.0.1:1/g%0D%09-O%20pwned%20\n");
    }
    void hostileAddressReachesWgetWhole()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, input);
        testing::Sandbox sandbox;
        testing::FakeWget wget;
        Runner runner;
        const download::DownloaderCall call = download::wgetCall(address);
        run(runner, QStringLiteral("wget"), call.arguments, call.input);
        const QStringList arguments = QStringList{QStringLiteral("-c"), QStringLiteral("--local-encoding=UTF-8"), QStringLiteral("--retry-on-http-error=429,503")}
                                      + (input.isEmpty() ? QStringList{address} : QStringList{QStringLiteral("-i"), QStringLiteral("-")});
        QCOMPARE(wget.calls(), QList<QStringList>{arguments});
        QCOMPARE(wget.inputs(), QList<QByteArray>{input});
    }
};

QTEST_GUILESS_MAIN(RunnerTest)
#include "runner_test.moc"
