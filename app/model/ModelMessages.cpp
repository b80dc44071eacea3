/*
 * Supplies the stderr fallback of IModelMessages, where a confirmation returns its default at
 * once, plus text helpers for file-list messages. TRecordedMessages stores each call as a prefixed
 * line and answers confirmations from a queue filled by Answer.
 */
#include "ModelMessages.h"

#include "ModelTexts.h"

#include <algorithm>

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

QString FileCountWord(qsizetype count)
{
    const qsizetype tens = count % 100;
    const qsizetype ones = count % 10;
    // Russian plural choice: 21 has ones 1, so form 0; 23 gives form 1; 12 and 112 fall in 11–14,
    // so form 2; 0 and 25 give form 2.
    const int form = (tens >= 11 && tens <= 14) ? 2 : ones == 1 ? 0 : (ones >= 2 && ones <= 4) ? 1 : 2;
    return QString::fromUtf16(ModelTexts::FileWordForms[form]);
}

QStringList FileListLines(const QStringList& files, int shown)
{
    // A zero or negative limit still lists one file.
    shown = std::max(shown, 1);
    // A list one longer than the limit names the last file instead of counting it.
    if (files.size() <= shown + 1)
        return files;
    // With the limit 10, eleven files are all listed; twelve give ten names and a line counting
    // the remaining 2.
    QStringList lines = files.mid(0, shown);
    const qsizetype rest = files.size() - shown;
    lines << QString::fromUtf16(ModelTexts::AndMoreFiles) + QString::number(rest) + FileCountWord(rest);
    return lines;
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
    // An empty queue answers with the default, as the stderr fallback does.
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
    // Swapping hands back the lines and leaves FLines empty for the next recording.
    lines.swap(FLines);
    return lines;
}
