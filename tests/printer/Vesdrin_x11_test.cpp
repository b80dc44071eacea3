// Vesdrin on a real X server with no window manager (Xvfb through
// xvfb-run): nothing ever activates a window there, so the print must start
// from the window's first showing, and the window must place itself in the
// middle of the screen. xwininfo reads where the window is.

#include "PrintJobFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace printtest;

namespace {

// Runs under xvfb-run: starts Vesdrin, and in an attended run waits for its
// result window to be on the screen and reads its place; then stops it.
// Prints one JSON object.
const char* const Driver = R"(
import json, re, subprocess, sys, time
exe, attended = sys.argv[1], sys.argv[2] == '1'
def xwininfo(*args):
    return subprocess.run(['xwininfo'] + list(args), capture_output=True, text=True).stdout
def number(text, label):
    m = re.search(r'^\s*' + label + r':\s+(-?\d+)', text, re.M)
    return int(m.group(1)) if m else None
p = subprocess.Popen([exe], stderr=subprocess.PIPE)
window = None
deadline = time.time() + 30
while time.time() < deadline and p.poll() is None:
    if attended:
        m = re.search(r'^\s*(0x[0-9a-f]+) "Информация": \("Vesdrin"', xwininfo('-root', '-tree'), re.M)
        if m:
            time.sleep(0.5)  # settled
            info = xwininfo('-id', m.group(1))
            if 'IsViewable' in info:
                window = {k: number(info, l) for k, l in
                          (('x', 'Absolute upper-left X'), ('y', 'Absolute upper-left Y'),
                           ('width', 'Width'), ('height', 'Height'))}
                break
    time.sleep(0.05)
finished = p.poll() is not None
if not finished:
    p.terminate()
    p.wait(10)
print(json.dumps({'finished': finished, 'code': p.returncode, 'errors': p.stderr.read().decode('utf-8', 'replace'),
                  'window': window}))
)";

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

class VesdrinOnX : public ::testing::Test {
protected:
    TPrintFolder folder;
    QString Pdf() const { return folder.File(QStringLiteral("pages.pdf")); }

    void SetUp() override
    {
        const QString table = folder.File(u"rashod"_qs);
        ASSERT_TRUE(WriteTable(table, {{u"01.01.2024"_qs, u"Продукты"_qs, u"10,00"_qs}}));
        TJob job;
        job.TablePath = table;
        job.ColumnCaptions = {u"Дата"_qs, u"Вид расхода"_qs, u"Сумма"_qs};
        job.ColumnCount = 3;
        job.GridWidth = 300;
        job.FirstDate = job.LastDate = u"01.01.2024"_qs;
        job.RowNumbers = {0, 1};
        job.ColumnWidths = {80, 120, 100};
        ASSERT_TRUE(WritePrintJob(folder.JobPath(), job));
    }

    QJsonObject Run(bool attended)
    {
        // A display that another program took between xvfb-run's search and
        // the server's start: once more on the next one.
        QJsonObject result = RunOnce(attended);
        if (result[u"errors"_qs].toString().contains(u"could not connect to display"_qs))
            result = RunOnce(attended);
        return result;
    }

    QJsonObject RunOnce(bool attended)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = folder.Root();
        for (const char* dir : {"home", "run"})
            QDir(root).mkdir(QString::fromLatin1(dir));
        QFile::setPermissions(root + u"/run"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
        env.insert(u"TMPDIR"_qs, root);
        env.insert(u"HOME"_qs, root + u"/home"_qs);
        env.insert(u"XDG_RUNTIME_DIR"_qs, root + u"/run"_qs);
        env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
        env.insert(u"VESDRIN_PDF"_qs, Pdf());
        env.remove(u"DISPLAY"_qs);
        if (attended)
            env.remove(u"VESDRIN_UNATTENDED"_qs);
        else
            env.insert(u"VESDRIN_UNATTENDED"_qs, u"1"_qs);

        QProcess xvfb;
        xvfb.setProcessEnvironment(env);
        // -a finds a free display; tests that run side by side start their
        // search at different numbers, so they do not race for the same one.
        const QString firstDisplay = QString::number(100 + ::getpid() % 800);
        const QString screen = QStringLiteral("-screen 0 %1x%2x24 -nolisten tcp").arg(ScreenWidth).arg(ScreenHeight);
        xvfb.start(u"xvfb-run"_qs, {u"-a"_qs, u"-n"_qs, firstDisplay, u"-s"_qs, screen, u"python3"_qs, u"-c"_qs,
                                    QString::fromUtf8(Driver), QStringLiteral(VESDRIN_EXECUTABLE),
                                    attended ? u"1"_qs : u"0"_qs});
        EXPECT_TRUE(xvfb.waitForStarted(10000)) << "xvfb-run (tools/install-deps.sh installs it)";
        EXPECT_TRUE(xvfb.waitForFinished(90000));
        const QByteArray out = xvfb.readAllStandardOutput();
        const QJsonObject result = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
        EXPECT_FALSE(result.isEmpty()) << out.constData() << xvfb.readAllStandardError().constData();
        return result;
    }
};

TEST_F(VesdrinOnX, PrintsWithoutAWindowManager)
{
    const QJsonObject run = Run(false);
    EXPECT_TRUE(run[u"finished"_qs].toBool()) << "the print never started";
    EXPECT_EQ(run[u"code"_qs].toInt(-1), 0);
    EXPECT_TRUE(run[u"errors"_qs].toString().contains(u"Vesdrin: Информация: Печать успешно выполнена"_qs))
        << run[u"errors"_qs].toString().toStdString();
    EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(true));
    EXPECT_TRUE(testutil::ReadText(Pdf()).startsWith("%PDF"));
}

TEST_F(VesdrinOnX, TheResultWindowIsCentredByTheProgramItself)
{
    const QJsonObject run = Run(true);
    ASSERT_TRUE(run[u"window"_qs].isObject()) << "no result window: " << run[u"errors"_qs].toString().toStdString();
    EXPECT_EQ(ReadReply(folder.ReplyPath()), std::optional<bool>(true));
    const QJsonObject window = run[u"window"_qs].toObject();
    const int w = window[u"width"_qs].toInt(), h = window[u"height"_qs].toInt();
    EXPECT_NEAR(window[u"x"_qs].toInt(), (ScreenWidth - w) / 2, 1);
    EXPECT_NEAR(window[u"y"_qs].toInt(), (ScreenHeight - h) / 2, 1);
    EXPECT_GT(w, 150);
    EXPECT_LT(w, 600);
}

} // namespace
