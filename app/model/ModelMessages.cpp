#include "ModelMessages.h"

#include "ModelTexts.h"

#include <cerrno>

#include <cstdio>

namespace {

// Before the program wires its message box: nothing may be lost silently and
// nothing may wait for an answer. The terminal wants real UTF-8.
void Write(const char* kind, const QString& text)
{
    std::fputs(kind, stderr);
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

void IModelMessages::ShowError(const QString& text)
{
    Write("error: ", text);
}

void IModelMessages::ShowInfo(const QString& text)
{
    Write("info: ", text);
}

bool IModelMessages::Confirm(const QString& text, bool defaultYes)
{
    Write("confirm: ", text);
    return defaultYes;
}

QString MessageLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QString SystemReasonText(int code)
{
    using namespace ModelTexts;
    switch (code) {
    case 0: return QString();
    case EACCES:
    case EPERM: return QString::fromUtf16(ReasonNoAccess);
    case EROFS: return QString::fromUtf16(ReasonReadOnly);
    case ENOSPC:
    case EDQUOT: return QString::fromUtf16(ReasonNoSpace);
    case ENOENT:
    case ENOTDIR: return QString::fromUtf16(ReasonMissing);
    case EIO: return QString::fromUtf16(ReasonIo);
    default: return QString::fromUtf16(ReasonOther) + QString::number(code);
    }
}

TRecordedMessages::TRecordedMessages() = default;

TRecordedMessages::~TRecordedMessages() = default;

void TRecordedMessages::ShowError(const QString& text)
{
    FLines.append(QStringLiteral("error: ") + text);
}

void TRecordedMessages::ShowInfo(const QString& text)
{
    FLines.append(QStringLiteral("info: ") + text);
}

bool TRecordedMessages::Confirm(const QString& text, bool defaultYes)
{
    FLines.append(QStringLiteral("confirm: ") + text);
    if (FAnswers.empty())
        return defaultYes;
    const bool yes = FAnswers.front();
    FAnswers.pop_front();
    return yes;
}

void TRecordedMessages::Beep()
{
    FLines.append(QStringLiteral("beep"));
}

QStringList TRecordedMessages::Take()
{
    QStringList lines;
    lines.swap(FLines);
    return lines;
}
