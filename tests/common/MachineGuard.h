#pragma once
// Kept by every test program's main around the whole run: the tests leave the
// machine as they found them. The system's device nodes a test might reach
// through a link (/dev/null, /dev/zero, /dev/urandom) must keep their kind,
// mode and owner, and every temporary folder a test makes must be gone at the
// end. The program gets a temporary folder of its own as $TMPDIR, so what is
// left in it is this program's alone, whatever else runs beside it.

#include "TestUtils.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace testutil {

class TMachineGuard {
public:
    TMachineGuard()
    {
        // A death test's child runs inside its parent's guard.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            return;
        FActive = true;
        for (size_t i = 0; i < FNodes.size(); ++i)
            FBefore[i].Present = ::lstat(FNodes[i], &FBefore[i].St) == 0;
        const char* tmp = std::getenv("TMPDIR");
        if (tmp && *tmp == '/')
            FOldTmp = tmp;
        QByteArray pattern = (FOldTmp.isEmpty() ? QByteArray("/tmp") : FOldTmp) + "/corvello-tests-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            FTmp = pattern;
            ::setenv("TMPDIR", FTmp.constData(), 1);
        }
    }
    ~TMachineGuard()
    {
        if (FActive && !FTmp.isEmpty()) {
            if (FOldTmp.isEmpty())
                ::unsetenv("TMPDIR");
            else
                ::setenv("TMPDIR", FOldTmp.constData(), 1);
            RemoveTree(FTmp);
        }
    }
    TMachineGuard(const TMachineGuard&) = delete;
    TMachineGuard& operator=(const TMachineGuard&) = delete;

    // The run's result, failed when the machine was changed or a temporary
    // folder left behind (said on standard error).
    int Finish(int result)
    {
        if (!FActive)
            return result;
        for (size_t i = 0; i < FNodes.size(); ++i)
            if (!SameNode(i))
                result = 1;
        // The per-user folders in the temporary folder, the programs' own and
        // Qt's runtime folder without XDG_RUNTIME_DIR, are kept between runs
        // by design (they go with the guard's folder below).
        QStringList left = Entries(QFile::decodeName(FTmp));
        left.removeAll(QStringLiteral("Keldane-") + QString::number(::geteuid()));
        left.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("runtime-")); });
        if (!left.isEmpty()) {
            std::fprintf(stderr, "The tests left in their temporary folder: %s\n",
                         left.join(QStringLiteral(", ")).toUtf8().constData());
            result = 1;
        }
        return result;
    }

private:
    struct TNode {
        bool Present = false;
        struct stat St {};
    };

    // Told when a node changed; a node that is still the same device gets
    // its mode and owner back, so one faulty test does not break the
    // machine for everybody else.
    bool SameNode(size_t i) const
    {
        const TNode& was = FBefore[i];
        TNode now;
        now.Present = ::lstat(FNodes[i], &now.St) == 0;
        if (now.Present == was.Present &&
            (!now.Present ||
             (now.St.st_ino == was.St.st_ino && now.St.st_dev == was.St.st_dev && now.St.st_mode == was.St.st_mode &&
              now.St.st_uid == was.St.st_uid && now.St.st_gid == was.St.st_gid && now.St.st_rdev == was.St.st_rdev)))
            return true;
        std::fprintf(stderr, "The tests changed %s: mode %o owner %u:%u before, mode %o owner %u:%u%s after\n",
                     FNodes[i], unsigned(was.St.st_mode), unsigned(was.St.st_uid), unsigned(was.St.st_gid),
                     unsigned(now.St.st_mode), unsigned(now.St.st_uid), unsigned(now.St.st_gid),
                     now.Present ? "" : " (gone)");
        if (now.Present && was.Present && S_ISCHR(now.St.st_mode) && S_ISCHR(was.St.st_mode) &&
            now.St.st_rdev == was.St.st_rdev) {
            ::chmod(FNodes[i], was.St.st_mode & 07777);
            if (::chown(FNodes[i], was.St.st_uid, was.St.st_gid) != 0)
                std::fprintf(stderr, "Could not give %s its owner back\n", FNodes[i]);
        }
        return false;
    }

    static constexpr std::array<const char*, 3> FNodes{"/dev/null", "/dev/zero", "/dev/urandom"};
    std::array<TNode, 3> FBefore{};
    bool FActive = false;
    QByteArray FOldTmp;
    QByteArray FTmp;
};

}  // namespace testutil
