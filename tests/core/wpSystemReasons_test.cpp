// System reasons in Russian: from the errno value, and from a library
// message that carries the C library's English text for it (the C library
// itself is the oracle for that text).
#include "wpSystemReasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(SystemReasons, RussianFromTheCodeAndFromAMessage)
{
    const struct {
        int Code;
        const char16_t* Russian;
    } cases[] = {{ENOSPC, u"на диске не осталось свободного места"},
                 {EACCES, u"нет прав доступа"},
                 {EROFS, u"диск доступен только для чтения"},
                 {EDQUOT, u"превышена дисковая квота пользователя"},
                 {ENOENT, u"файл или папка не существует"},
                 {EIO, u"ошибка чтения или записи на диске"},
                 // What the file API gives for a FIFO or a device in a file's place.
                 {ENXIO, u"на месте файла находится канал или устройство, а не обычный файл"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const QString russian = QString::fromUtf16(c.Russian);
        EXPECT_EQ(RussianSystemReason(c.Code), russian);
        const QString english = QString::fromUtf8(std::strerror(c.Code));
        EXPECT_EQ(RussianSystemReasonIn(QStringLiteral("Cannot write \"/a/b\": ") + english), russian);
    }
    EXPECT_EQ(RussianSystemReason(99999), QStringLiteral("системная ошибка (код 99999)"));
    EXPECT_EQ(RussianSystemReasonIn(QStringLiteral("A file name holds '\\'")), QString()) << "no system text";
    EXPECT_EQ(RussianSystemReasonIn(QString()), QString());
}
