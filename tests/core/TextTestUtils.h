#pragma once
// Shared helpers of the text tests: the Unicode age data and Python as an oracle.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace texttest {

// For every code point: true when Unicode 6.3 or older assigned it.
inline std::vector<bool> LoadAgesUpTo63(const char* path = "/usr/share/unicode/DerivedAge.txt")
{
    std::vector<bool> old(0x110000, false);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        const std::string range = line.substr(0, semi);
        const std::string age = line.substr(semi + 1);
        const auto dots = range.find("..");
        const uint32_t lo = std::stoul(range.substr(0, dots), nullptr, 16);
        const uint32_t hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        const auto dot = age.find('.');
        const int major = std::stoi(age.substr(0, dot));
        const int minor = std::stoi(age.substr(dot + 1));
        if (major < 6 || (major == 6 && minor <= 3))
            for (uint32_t cp = lo; cp <= hi; ++cp)
                old[cp] = true;
    }
    return old;
}

// Runs a Python 3 script with input on stdin; returns its stdout (empty on failure).
inline QByteArray RunPython(const char* script, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", QString::fromLatin1(script)});
    if (!p.waitForStarted())
        return QByteArray();
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

inline QString FromUcs4(std::initializer_list<char32_t> cps)
{
    QString s;
    for (char32_t cp : cps) {
        if (cp > 0xFFFF) {
            s.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
            s.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            s.append(QChar(char16_t(cp)));
        }
    }
    return s;
}

} // namespace texttest
