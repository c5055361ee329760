#include "download/downloader_call.h"
#include "download/runner.h"
#include "support/helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using download::Runner;

namespace {

using testing::openDescriptors;

double secondsOf(const std::function<void()> &action)
{
    return testing::costOf(action).seconds;
}

// Every wait is bounded: a lost wake-up fails at once with a message.
std::optional<QString> run(Runner &runner, const QString &program, const QStringList &arguments,
                           const std::optional<QByteArray> &input = std::nullopt, double bound = 10)
{
    const testing::Deadline deadline(bound, "a run");
    return runner.runAndWait(program, arguments, input).notStarted;
}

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
        QTimer::singleShot(1200, &scope, [&] { runner.terminate(); });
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
        runner.terminate(); // nothing started yet
        int beforeNested = -1;
        int afterNested = -1;
        QList<int> zombiesAfterNested;
        QTimer::singleShot(100, &scope, [&] {
            beforeNested = openDescriptors();
            run(runner, QStringLiteral("true"), {});
            afterNested = openDescriptors();
            zombiesAfterNested = testing::zombieChildren();
            runner.terminate();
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
            runner.terminate();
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
        const QStringList arguments = input.isEmpty() ? QStringList{QStringLiteral("-c"), address}
                                                      : QStringList{QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("-")};
        QCOMPARE(wget.calls(), QList<QStringList>{arguments});
        QCOMPARE(wget.inputs(), QList<QByteArray>{input});
    }
};

QTEST_GUILESS_MAIN(RunnerTest)
#include "runner_test.moc"
