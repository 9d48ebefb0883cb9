// Local file search against plocate on one generated tree: wall and CPU time and peak memory of
// the index build, median time of count plus first page of 50 hits for one-letter, one- and
// two-word queries beside plocate on whole paths and on names only (-b) with the hit counts of
// all three, then a burst of new files in new folders and their removal: how long until the
// index shows them, the service's CPU time meanwhile and the slowest query during it.
//
//   build/bin/bench_tarvoseek [--files N] [--base DIR] [--repeat R] [--bin DIR]
//
// The tree (default 1,000,000 files) is made in a temporary folder under DIR (default: the
// current folder's build/, else TMPDIR) and removed afterwards. R (default 5) is how often each
// query and each of the two builds runs; the figures are medians. --bin names the folder of the
// client library and the service (default: this build's). plocate and updatedb must be on the
// PATH (Debian package plocate).

#include "ktarvoseekhelper.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Tree
{
    qint64 files = 0;
    qint64 folders = 0;
    qint64 nameBytes = 0;
};

// Pseudo-words with a Zipf-like frequency, a few Chinese words, numbers and common suffixes.
class NameMaker
{
public:
    explicit NameMaker(unsigned seed)
        : random(seed)
    {
        const char *syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to",  "vi", "be", "da", "fe", "gu",
                                   "ha", "jo", "ki", "ma", "no", "pe", "qui", "ri", "su", "te", "wa", "ze"};
        std::mt19937 wordRandom(7);
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int parts = 2 + int(wordRandom() % 3);
            for (int p = 0; p < parts; ++p)
                word += syllables[wordRandom() % 24];
            words.push_back(word);
        }
        words[0] = "report";
        words[1] = "photo";
        words[2] = "budget";
        words[3] = "draft";
        double total = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            total += 1.0 / double(i + 1);
            cumulative.push_back(total);
        }
    }

    const std::string &word(std::size_t rank) const { return words[rank]; }

    std::string make()
    {
        static const char *suffixes[] = {"docx", "xlsx", "pdf", "jpg",  "png", "txt", "cpp",  "h",
                                         "mp3",  "json", "log", "pptx", "JPG", "md",  "html", "zip"};
        static const char *chinese[] = {"会议纪要", "报告", "预算", "照片", "合同"};
        std::string name = pick();
        if (random() % 3 == 0)
            name[0] = char(std::toupper(name[0]));
        const unsigned shape = random() % 10;
        if (shape < 4)
            name += "_" + pick();
        else if (shape < 6)
            name += " " + pick() + " " + std::to_string(random() % 10000);
        else if (shape < 7)
            name = std::string(chinese[random() % 5]) + "_" + name;
        else
            name += "-" + std::to_string(random() % 100000);
        return name + "." + suffixes[random() % 16];
    }

private:
    std::string pick()
    {
        const double at = std::uniform_real_distribution<double>(0, cumulative.back())(random);
        return words[std::size_t(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin())];
    }

    std::mt19937 random;
    std::vector<std::string> words;
    std::vector<double> cumulative;
};

Tree makeTree(const std::string &root, qint64 fileCount)
{
    Tree tree;
    NameMaker names(42);
    std::mt19937 random(1);
    const qint64 perFolder = 32;
    const qint64 leaves = (fileCount + perFolder - 1) / perFolder;
    const qint64 now = ::time(nullptr);
    qint64 made = 0;
    for (qint64 leaf = 0; leaf < leaves; ++leaf) {
        const std::string top = root + "/projects " + std::to_string(leaf / 1024);
        const std::string middle = top + "/" + names.word(std::size_t(leaf / 32 % 500) + 4) + std::to_string(leaf / 32);
        const std::string folder = middle + "/" + names.word(std::size_t(leaf % 300) + 4) + "_" + std::to_string(leaf);
        for (const std::string *path : {&top, &middle, &folder}) {
            if (::mkdir(path->c_str(), 0755) == 0) {
                ++tree.folders;
                tree.nameBytes += qint64(path->size() - path->rfind('/') - 1);
            }
        }
        for (qint64 i = 0; i < perFolder && made < fileCount; ++i, ++made) {
            const std::string name = names.make() + (i % 2 ? "" : "~" + std::to_string(i));
            const std::string path = folder + "/" + name;
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            const timespec times[2] = {{now, 0}, {now - qint64(random() % (5 * 365 * 86400)), 0}};
            ::futimens(fd, times);
            ::close(fd);
            ++tree.files;
            tree.nameBytes += qint64(name.size());
        }
    }
    return tree;
}

double secondsOf(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

struct Run
{
    double seconds = -1; // wall time, -1 when the program did not run
    double cpuSeconds = 0; // user and system time
    qint64 peakKiB = 0;
};

// Runs a program to its end and collects its standard output. The peak memory comes from
// /usr/bin/time: a child spawned from here would count this process's pages as its own.
Run runTimed(const std::vector<std::string> &arguments, std::string *output = nullptr)
{
    Run run;
    static const bool haveTime = ::access("/usr/bin/time", X_OK) == 0;
    char peakFile[] = "/tmp/tarvoseek-bench-peak-XXXXXX";
    const int peakFd = haveTime ? ::mkstemp(peakFile) : -1;
    std::vector<std::string> command;
    if (peakFd >= 0) {
        ::close(peakFd);
        command = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string collected;
    char buffer[65536];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        collected.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid) {
        if (peakFd >= 0)
            ::unlink(peakFile);
        return run;
    }
    run.seconds = secondsOf(clock);
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (peakFd >= 0) {
        QFile peak(QString::fromLatin1(peakFile));
        if (peak.open(QIODevice::ReadOnly))
            run.peakKiB = peak.readAll().trimmed().split('\n').last().toLongLong();
        ::unlink(peakFile);
    }
    if (output)
        *output = collected;
    return run;
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// User and system time of the whole process, its ended threads included.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks, start at the last ")".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

qint64 servicePid()
{
    QFile lock(tarvoseek::lockPath());
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readAll().trimmed().toLongLong();
}

void stopService()
{
    const qint64 pid = servicePid();
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return;
    for (int i = 0; i < 100 && ::kill(pid_t(pid), 0) == 0; ++i)
        QThread::msleep(50);
}

// Waits for one signal of the client; false on time-out.
bool waitFor(QObject *sender, const char *signal, int timeoutMs = 600000)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Receiver : QObject
{
    int count = -1;
    int page = -1;
    void onCount(int value) { count = value; }
    void onPage(const QVector<KSearchResult> &results) { page = results.size(); }
};

// Starts a service on the roots through the client library; the time until it answers.
double startService(CreateKTarvoseekHelperFunction factory, const QString &root, KTarvoseekHelper **clientOut)
{
    qputenv("TARVOSEEK_ROOTS", root.toUtf8());
    KTarvoseekHelper *client = factory(nullptr, 1);
    QElapsedTimer clock;
    clock.start();
    client->init(true);
    if (!waitFor(client, SIGNAL(initialized())))
        return -1;
    *clientOut = client;
    return secondsOf(clock);
}

// One search over the open connection: search, count, first page of 50; the hit count.
int timedQuery(KTarvoseekHelper *client, Receiver &receiver, const QString &text, double *milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    client->search(text);
    waitFor(client, SIGNAL(searchDataChanged()));
    client->getSearchFileCount();
    waitFor(client, SIGNAL(sigFilesCount(int)));
    client->getSearchFileResult(0, 50);
    waitFor(client, SIGNAL(sigFileResults(QVector<KSearchResult>)));
    *milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return receiver.count;
}

struct Change
{
    double visibleAfterSeconds = 0; // from the end of the change until the index shows all of it
    double cpuSeconds = 0; // of the service, from the start of the change until then
    double slowestQueryMs = 0;
    double medianQueryMs = 0;
    int queries = 0;
};

// Runs the change on its own thread while searching for the marker word every few milliseconds,
// until the change is over and the marker's count is the expected one.
Change followChange(KTarvoseekHelper *client, Receiver &receiver, qint64 pid, const std::function<void()> &change,
                    const QString &marker, int expected)
{
    Change result;
    std::atomic<bool> done {false};
    const double cpuBefore = cpuSecondsOf(pid);
    std::thread worker([&] {
        change();
        done = true;
    });
    std::vector<double> latencies;
    QElapsedTimer sinceDone;
    bool finished = false;
    for (;;) {
        if (!finished && done) {
            finished = true;
            sinceDone.start();
        }
        double ms = 0;
        const int count = timedQuery(client, receiver, marker, &ms);
        latencies.push_back(ms);
        if (finished && count == expected)
            break;
        if (finished && sinceDone.elapsed() > 120000) {
            std::printf("  (the index still shows %d of %d after 120 s)\n", count, expected);
            break;
        }
        QThread::msleep(10);
    }
    worker.join();
    result.visibleAfterSeconds = secondsOf(sinceDone);
    result.cpuSeconds = cpuSecondsOf(pid) - cpuBefore;
    result.slowestQueryMs = *std::max_element(latencies.begin(), latencies.end());
    result.medianQueryMs = median(latencies);
    result.queries = int(latencies.size());
    return result;
}

void printChange(const char *what, const Change &change)
{
    std::printf("%s: all visible %.2f s after the last change, service CPU %.2f s, %d queries meanwhile: median "
                "%.2f ms, slowest %.2f ms\n",
                what, change.visibleAfterSeconds, change.cpuSeconds, change.queries, change.medianQueryMs,
                change.slowestQueryMs);
}

// plocate's hit count and the wall time of count plus first page of 50, names only with -b.
struct PlocateAnswer
{
    qint64 count = 0;
    double milliseconds = 0;
    qint64 peakKiB = 0;
};

PlocateAnswer askPlocate(const std::string &db, const std::string &query, bool namesOnly)
{
    std::vector<std::string> count {"plocate", "-d", db, "-i", "-c"};
    std::vector<std::string> page {"plocate", "-d", db, "-i", "-l", "50"};
    if (namesOnly) {
        count.push_back("-b");
        page.push_back("-b");
    }
    for (const QString &word : QString::fromStdString(query).split(QLatin1Char(' '))) {
        count.push_back(word.toStdString());
        page.push_back(word.toStdString());
    }
    std::string output;
    const Run counted = runTimed(count, &output);
    const Run paged = runTimed(page);
    PlocateAnswer answer;
    answer.count = QByteArray::fromStdString(output).trimmed().toLongLong();
    answer.milliseconds = (counted.seconds + paged.seconds) * 1000;
    answer.peakKiB = std::max(counted.peakKiB, paged.peakKiB);
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 fileCount = 1000000;
    QString base = QDir::current().filePath(QStringLiteral("build"));
    if (!QFileInfo(base).isDir())
        base = QDir::tempPath();
    QString binaries = QStringLiteral(TARVOSEEK_BIN_DIR);
    int repeat = 5;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--files"))
            fileCount = arguments[i + 1].toLongLong();
        else if (arguments[i] == QLatin1String("--base"))
            base = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--repeat"))
            repeat = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--bin"))
            binaries = arguments[i + 1];
    }

    QTemporaryDir scratch(base + QStringLiteral("/tarvoseek-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }
    // A private runtime folder: the benchmark's services never meet the user's own.
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // The service's own settings stay out of it.
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    const std::string treePath = scratch.filePath(QStringLiteral("tree")).toStdString();
    const std::string emptyPath = scratch.filePath(QStringLiteral("empty")).toStdString();
    ::mkdir(treePath.c_str(), 0755);
    ::mkdir(emptyPath.c_str(), 0755);

    QElapsedTimer clock;
    clock.start();
    const Tree tree = makeTree(treePath, fileCount);
    const qint64 entries = tree.files + tree.folders;
    std::printf("tree: %lld files, %lld folders, %.1f bytes of name per entry, made in %.1f s\n",
                static_cast<long long>(tree.files), static_cast<long long>(tree.folders),
                double(tree.nameBytes) / double(entries), secondsOf(clock));

    QLibrary library(binaries + QStringLiteral("/tarvoseekclient.dll"));
    auto factory = reinterpret_cast<CreateKTarvoseekHelperFunction>(library.resolve("CreateKTarvoseekHelper"));
    if (!factory) {
        std::fprintf(stderr, "cannot load the client library: %s\n", qPrintable(library.errorString()));
        return 1;
    }

    // The baseline: a service with nothing to index.
    KTarvoseekHelper *client = nullptr;
    if (startService(factory, QString::fromStdString(emptyPath), &client) < 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const qint64 emptyPid = servicePid();
    const qint64 baseKiB = statusKiB(emptyPid, "VmRSS");
    const double baseCpu = cpuSecondsOf(emptyPid);
    delete client;
    client = nullptr;
    stopService();

    // Warm both sides alike: one walk over the tree before either is timed.
    const std::string db = scratch.filePath(QStringLiteral("plocate.db")).toStdString();
    const std::vector<std::string> updatedb {"updatedb", "-U",
                                             treePath,   "-o",
                                             db,         "-l",
                                             "no",       "--prunepaths",
                                             "",         "--prunefs",
                                             "",         "--prunenames",
                                             "",         "--prune-bind-mounts",
                                             "no"};
    runTimed(updatedb);
    // Both builds run as often as each query, taken in turns, and count by their medians: one
    // build alone says little on a machine that others share.
    std::vector<double> updatedbWall;
    std::vector<double> updatedbCpu;
    std::vector<double> indexWall;
    std::vector<double> indexCpus;
    Run updatedbRun;
    qint64 pid = 0;
    for (int r = 0; r < repeat; ++r) {
        ::unlink(db.c_str());
        updatedbRun = runTimed(updatedb);
        updatedbWall.push_back(updatedbRun.seconds);
        updatedbCpu.push_back(updatedbRun.cpuSeconds);
        if (client) {
            delete client;
            client = nullptr;
            stopService();
        }
        const double seconds = startService(factory, QString::fromStdString(treePath), &client);
        if (seconds < 0) {
            std::fprintf(stderr, "the service did not start on the tree\n");
            return 1;
        }
        pid = servicePid();
        indexWall.push_back(seconds);
        indexCpus.push_back(cpuSecondsOf(pid) - baseCpu);
    }
    struct stat dbStat
    {
    };
    ::stat(db.c_str(), &dbStat);
    const double indexSeconds = median(indexWall);
    const double indexCpu = median(indexCpus);
    const qint64 fullKiB = statusKiB(pid, "VmRSS");
    const qint64 buildPeakKiB = statusKiB(pid, "VmHWM");

    NameMaker names(42);
    const std::vector<std::string> queries {
        "a", // one letter, nearly every name
        "e", // one letter
        names.word(0), // the most common word
        names.word(3), // common
        names.word(40), // middling
        names.word(2500), // selective
        "4821", // a number, selective
        "jpg", // a common suffix
        "报告", // Chinese
        names.word(0) + " " + names.word(1), // two common words
        names.word(1) + " " + names.word(900), // common and selective
        names.word(60) + " " + names.word(70), // two middling words
    };

    Receiver receiver;
    QObject::connect(client, &KTarvoseekHelper::sigFilesCount, &receiver, &Receiver::onCount);
    QObject::connect(client, &KTarvoseekHelper::sigFileResults, &receiver, &Receiver::onPage);
    std::printf("\nplocate -i on whole paths (path) and on names only (-b); * marks a query whose -b count "
                "differs from the service's\n");
    std::printf("%-22s %9s %9s %9s %13s %12s %12s\n", "query", "hits", "-b hits", "path hits", "tarvoseek ms", "-b ms",
                "path ms");
    std::vector<double> oursAll;
    std::vector<double> namesAll;
    std::vector<double> pathsAll;
    qint64 plocatePeakKiB = 0;
    for (const std::string &query : queries) {
        std::vector<double> ours;
        std::vector<double> byName;
        std::vector<double> byPath;
        PlocateAnswer nameAnswer;
        PlocateAnswer pathAnswer;
        int hits = 0;
        for (int r = 0; r < repeat; ++r) {
            double ms = 0;
            hits = timedQuery(client, receiver, QString::fromStdString(query), &ms);
            ours.push_back(ms);
            nameAnswer = askPlocate(db, query, true);
            pathAnswer = askPlocate(db, query, false);
            byName.push_back(nameAnswer.milliseconds);
            byPath.push_back(pathAnswer.milliseconds);
            plocatePeakKiB = std::max({plocatePeakKiB, nameAnswer.peakKiB, pathAnswer.peakKiB});
        }
        oursAll.push_back(median(ours));
        namesAll.push_back(median(byName));
        pathsAll.push_back(median(byPath));
        std::printf("%-22s %9d %8lld%s %9lld %13.2f %12.2f %12.2f\n", query.c_str(), hits,
                    static_cast<long long>(nameAnswer.count), nameAnswer.count == hits ? " " : "*",
                    static_cast<long long>(pathAnswer.count), median(ours), median(byName), median(byPath));
    }
    const qint64 afterKiB = statusKiB(pid, "VmRSS");

    const double perEntry = double(fullKiB - baseKiB) * 1024.0 / double(entries);
    const double beyondNames = (double(fullKiB - baseKiB) * 1024.0 - double(tree.nameBytes)) / double(entries);
    auto spread = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return QStringLiteral("%1-%2").arg(values.front(), 0, 'f', 2).arg(values.back(), 0, 'f', 2).toStdString();
    };
    std::vector<double> ratios;
    for (std::size_t r = 0; r < indexCpus.size(); ++r)
        ratios.push_back(indexCpus[r] / updatedbCpu[r]);
    std::printf("\nindex build, median of %d in turns (range): tarvoseek %.2f s wall (%s), %.2f s CPU (%s); updatedb "
                "%.2f s wall (%s), %.2f s CPU (%s); CPU ratio %.2f, per turn %s\n",
                repeat, indexSeconds, spread(indexWall).c_str(), indexCpu, spread(indexCpus).c_str(),
                median(updatedbWall), spread(updatedbWall).c_str(), median(updatedbCpu), spread(updatedbCpu).c_str(),
                indexCpu / median(updatedbCpu), spread(ratios).c_str());
    std::printf("query median (count + first 50): tarvoseek %.2f ms, plocate -b %.2f ms, plocate %.2f ms\n",
                median(oursAll), median(namesAll), median(pathsAll));
    std::printf("memory: service %lld KiB resident (%lld KiB empty, %lld KiB after the queries), peak %lld KiB "
                "after the build; updatedb peak %lld KiB, plocate peak %lld KiB\n",
                static_cast<long long>(fullKiB), static_cast<long long>(baseKiB), static_cast<long long>(afterKiB),
                static_cast<long long>(buildPeakKiB), static_cast<long long>(updatedbRun.peakKiB),
                static_cast<long long>(plocatePeakKiB));
    std::printf("memory per entry: %.1f bytes, %.1f bytes beyond the names' own; plocate database %.1f bytes per "
                "entry\n",
                perEntry, beyondNames, double(dbStat.st_size) / double(entries));

    // A burst: 100,000 new files in 3,125 new folders (125 groups of 25), made by four threads as an
    // unpacked archive or a sync client would, then the whole lot removed the same way.
    constexpr int burstGroups = 125;
    constexpr int burstFolders = 25;
    constexpr int burstFiles = 32;
    constexpr int burstThreads = 4;
    const std::string burstPath = treePath + "/burst";
    auto inParallel = [](const std::function<void(int)> &task) {
        std::vector<std::thread> threads;
        for (int t = 0; t < burstThreads; ++t)
            threads.emplace_back(task, t);
        for (std::thread &thread : threads)
            thread.join();
    };
    auto createBurst = [&] {
        ::mkdir(burstPath.c_str(), 0755);
        inParallel([&](int thread) {
            for (int g = thread; g < burstGroups; g += burstThreads) {
                const std::string group = burstPath + "/group" + std::to_string(g);
                ::mkdir(group.c_str(), 0755);
                for (int f = 0; f < burstFolders; ++f) {
                    const std::string folder = group + "/folder" + std::to_string(f);
                    ::mkdir(folder.c_str(), 0755);
                    for (int i = 0; i < burstFiles; ++i) {
                        const int number = (g * burstFolders + f) * burstFiles + i;
                        const std::string path = folder + "/burstfile " + std::to_string(number) + ".txt";
                        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                        if (fd >= 0)
                            ::close(fd);
                    }
                }
            }
        });
    };
    const int burstTotal = burstGroups * burstFolders * burstFiles;
    std::printf("\n");
    printChange("burst of 100,000 files in 3,125 new folders",
                followChange(client, receiver, pid, createBurst, QStringLiteral("burstfile"), burstTotal));
    auto removeBurst = [&] {
        inParallel([&](int thread) {
            for (int g = thread; g < burstGroups; g += burstThreads) {
                std::error_code ignored;
                std::filesystem::remove_all(burstPath + "/group" + std::to_string(g), ignored);
            }
        });
        ::rmdir(burstPath.c_str());
    };
    printChange("those folders removed",
                followChange(client, receiver, pid, removeBurst, QStringLiteral("burstfile"), 0));
    std::printf("service peak memory at the end: %lld KiB\n", static_cast<long long>(statusKiB(pid, "VmHWM")));

    delete client;
    stopService();
    clock.restart();
    std::error_code ignored;
    std::filesystem::remove_all(treePath, ignored);
    std::printf("tree removed in %.1f s\n", secondsOf(clock));
    return 0;
}
