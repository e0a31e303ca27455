#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS scheduler of one test program's own (tools/cups-test-scheduler.sh, in a folder of its
// own under /tmp), for tests that stop it under the program's feet. The run's shared scheduler
// (PRELARIO_CUPS_DIR), which other tests print to at the same time, is never touched.
//
// Make it in main before QApplication and before any thread starts: it points libcups at its
// socket (CUPS_SERVER, read once) and forks a watcher. The scheduler is stopped when the object
// goes; the watcher stops it, and removes its folder, when the program dies without unwinding
// (the test watchdog's abort, a crash, a kill), so that no scheduler outlives its test.
class OwnCupsScheduler {
public:
    explicit OwnCupsScheduler(QString script)
        : script_(std::move(script)), dir_(QStringLiteral("/tmp/prelario-faults-XXXXXX")) {
        if (!dir_.isValid()) return;
        // cupsd drops to user lp, which must be able to walk into the folder.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        qputenv("CUPS_SERVER", QFile::encodeName(socket()));
        qputenv("PRELARIO_CUPS_DIR", QFile::encodeName(dir_.path()));
        // These would pick a queue over the scheduler's default.
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        startWatcher();
    }
    ~OwnCupsScheduler() {
        stop();
        if (watcherPipe_ >= 0) {
            close(watcherPipe_);  // the watcher wakes, finds nothing left to do and ends
            waitpid(watcher_, nullptr, 0);
        }
    }
    OwnCupsScheduler(const OwnCupsScheduler&) = delete;
    OwnCupsScheduler& operator=(const OwnCupsScheduler&) = delete;

    QString path() const { return dir_.path(); }
    QString socket() const { return dir_.path() + QStringLiteral("/cups.sock"); }

    // Why the scheduler cannot run on this machine; empty when it can.
    QString unusableReason() const {
        if (!dir_.isValid()) return QStringLiteral("no folder for the scheduler under /tmp");
        if (!QFileInfo(script_).isFile()) return QStringLiteral("%1 not found").arg(script_);
        if (geteuid() != 0) return QStringLiteral("the private CUPS scheduler must run as root");
        for (const QString& tool : {QStringLiteral("cupsd"), QStringLiteral("lpadmin")})
            if (!findTool(tool)) return QStringLiteral("%1 not installed").arg(tool);
        return {};
    }

    // Started and answering, with its queues PrelarioPDF (the default) and PrelarioRaw.
    bool start() { return run(QStringLiteral("start")); }
    // Stopped, its process gone and its socket removed; true also when it was not running.
    bool stop() { return run(QStringLiteral("stop")) && !QFileInfo::exists(socket()); }

    // What the script said last, for failure messages.
    QString lastOutput() const { return lastOutput_; }

private:
    static bool findTool(const QString& name) {
        return !QStandardPaths::findExecutable(name).isEmpty() ||
               !QStandardPaths::findExecutable(
                    name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                    .isEmpty();
    }

    bool run(const QString& action) {
        if (!dir_.isValid()) return false;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {script_, action, dir_.path()});
        // The script bounds its own waits (10 s to answer, 20 s to exit).
        const bool finished = process.waitForFinished(90000);
        if (!finished) process.kill();
        lastOutput_ = QString::fromLocal8Bit(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    void startWatcher() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork.
        const QByteArray shell("/bin/sh");
        const QByteArray command(R"(bash "$0" stop "$1"; rm -rf -- "$1")");
        const QByteArray script = QFile::encodeName(script_);
        const QByteArray dir = QFile::encodeName(dir_.path());
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid == 0) {
            // Out of the test's process group, so that a kill of the group leaves it to clean up;
            // holding none of the test's output pipes, so that nobody waits for it.
            setsid();
            close(fds[1]);  // the test program's end alone must close the writing end
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_IGN);
            signal(SIGHUP, SIG_IGN);
            // Nothing is ever written: the read ends when the test program's end closes the pipe.
            char byte;
            for (;;) {
                const ssize_t n = read(fds[0], &byte, 1);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
            }
            execl(shell.constData(), "sh", "-c", command.constData(), script.constData(),
                  dir.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        watcher_ = pid;
        watcherPipe_ = fds[1];
    }

    QString script_;
    QTemporaryDir dir_;
    QString lastOutput_;
    pid_t watcher_ = -1;
    int watcherPipe_ = -1;
};
