/*
 * Keeps one running copy per name. Acquire takes a non-blocking exclusive flock on the lock file
 * and, once it holds it, starts a local server on the socket path beside it. A copy that fails the
 * lock calls ActivateRunningCopy to send one "activate" line to that server, and ConnectionArrived
 * passes a matching line on to the handler. The lock lasts as long as the descriptor, which the
 * destructor closes after closing the server.
 */
#include "SingleInstance.h"

#include "wpFileUtils.h"
#include "wpSystemFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");

QString PathIn(const QString& name, const QString& suffix)
{
    const QString folder = GetUserRuntimeFolder(false);
    // Without a runtime folder the path is empty, and callers read that as "no lock possible".
    return folder.isEmpty() ? QString() : JoinPath(folder, name + suffix);
}

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
    if (FFd >= 0)
        ::close(FFd);  // releases the lock
}

QString TSingleInstance::LockPath(const QString& name)
{
    return PathIn(name, QStringLiteral(".lock"));
}

QString TSingleInstance::ServerPath(const QString& name)
{
    return PathIn(name, QStringLiteral(".socket"));
}

bool TSingleInstance::Acquire(const QString& name)
{
    // A second Acquire on an instance that already holds the lock succeeds without reopening
    // anything.
    if (FFd >= 0)
        return true;
    FName = name;
    const QString path = LockPath(name);
    if (path.isEmpty())
        return true;  // nowhere safe to lock: run rather than never start
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    // A lock file that cannot be opened lets this copy run, as a missing folder does.
    if (fd < 0)
        return true;
    int rc = -1;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    // With LOCK_NB a lock held elsewhere fails at once instead of waiting, and that failure makes
    // this copy the second one.
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    FFd = fd;

    // The socket of a copy that died is stale; holding the lock, we own the name.
    const QString serverPath = ServerPath(name);
    QLocalServer::removeServer(serverPath);
    FServer = new QLocalServer(this);
    // UserAccessOption limits the socket to the same user.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::ConnectionArrived);
    if (!FServer->listen(serverPath)) {
        delete FServer;
        FServer = nullptr;  // later copies then find no one to raise; the lock still holds
    }
    return true;
}

bool TSingleInstance::ActivateRunningCopy(int timeoutMs)
{
    // A copy whose Acquire never ran falls back to SingleInstanceName, so both copies must use
    // that name for the request to reach the first.
    const QString serverPath = ServerPath(FName.isEmpty() ? QString::fromUtf16(SingleInstanceName) : FName);
    if (serverPath.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    // The first copy may hold the lock a moment before it listens.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(serverPath);
        // Each wait gets the time left but at least 50 ms: with timeoutMs 2000 and 1980 ms already
        // spent it waits 50 ms, so the whole call can run a little over the timeout.
        if (socket.waitForConnected(std::max<int>(50, timeoutMs - int(clock.elapsed())))) {
            socket.write(ActivateRequest);
            const bool sent = socket.waitForBytesWritten(std::max<int>(50, timeoutMs - int(clock.elapsed())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(100);
            // True means the bytes were written, not that the running copy's handler ran.
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

void TSingleInstance::SetActivationHandler(std::function<void()> handler)
{
    FHandler = std::move(handler);
}

void TSingleInstance::ConnectionArrived()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            // Until a full line has arrived the handler waits for more data. Only the first line
            // is compared, and the client is disconnected whether or not it matched.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            socket->disconnectFromServer();
            if (line == ActivateRequest && FHandler)
                FHandler();
        });
    }
}
