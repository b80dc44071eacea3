/*
 * Maps a system version to a small code and keeps the program's own code, which start-up fixes at
 * 13; the Unicode query reads that stored code. ExpandEnvironment replaces %NAME% references with
 * values from the process environment.
 */
#include "wpSysInfo.h"

#include <QtGlobal>

namespace {
uint8_t GVersionCode = 0;
}

// The platform id is ignored. Example: 4.10 gives 4 with service pack "A" and 3 without; 6.1 gives
// 11; 6.3 and later give 13.
uint8_t ClassifyVersion(uint32_t platform, uint32_t major, uint32_t minor, const QString& servicePack)
{
    (void)platform;
    if (major < 3)
        return 0;
    if (major == 3)
        return 6;
    if (major == 4) {
        if (minor < 10)
            return 1;
        if (minor < 90)
            return servicePack == QLatin1String("A") ? 4 : 3;
        return 5;
    }
    if (major == 5)
        return minor == 0 ? 7 : minor == 1 ? 8 : 9;
    if (major == 6 && minor < 3)
        return uint8_t(10 + minor);
    return 13;
}

uint8_t GetVersionCode()
{
    return GVersionCode;
}

bool IsUnicodeWindows()
{
    return GVersionCode >= 7 && GVersionCode <= 13;
}

bool IsAnsiOnlyVersion(uint8_t code)
{
    return code >= 1 && code <= 5;
}

bool IsWow64()
{
    return false;
}

QString ExpandEnvironment(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'%') {
            const qsizetype close = text.indexOf(u'%', i + 1);
            // A name must be non-empty, so "%%" or a lone '%' is copied one character at a time.
            if (close > i + 1) {
                const QString name = text.mid(i + 1, close - i - 1);
                const QByteArray key = name.toUtf8();
                if (qEnvironmentVariableIsSet(key.constData())) {
                    out += qEnvironmentVariable(key.constData());
                    i = close + 1;
                    continue;
                }
                // Unknown: keep "%NAME" and continue at the closing '%', which
                // may open the next reference.
                out += text.mid(i, close - i);
                // For "%X%Y%" with X unset, "%X" is copied, then "%Y%" is read from the second
                // '%'.
                i = close;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Minor 3 skips the 6.x branch, giving 13.
void wpSysInfo_Initialize(int, char**)
{
    // Windows 8.1 and later: Unicode everywhere.
    GVersionCode = ClassifyVersion(2, 6, 3, QString());
}

void wpSysInfo_Finalize() {}
