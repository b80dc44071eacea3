#include "ModelMessages.h"

#include <cstdio>

namespace {

// Before the program wires its message box: nothing may be lost silently and
// nothing may wait for an answer.
class TStderrMessages final : public IModelMessages {
public:
    void ShowError(const QString& text) override { Write("error: ", text); }
    void ShowInfo(const QString& text) override { Write("info: ", text); }
    bool Confirm(const QString& text, bool defaultYes) override
    {
        Write("confirm: ", text);
        return defaultYes;
    }
    void Beep() override {}

private:
    static void Write(const char* kind, const QString& text)
    {
        std::fputs(kind, stderr);
        std::fputs(text.toUtf8().constData(), stderr);
        std::fputc('\n', stderr);
    }
};

TStderrMessages GFallback;  // trivial: no side effect at start-up
IModelMessages* GSink = nullptr;

} // namespace

QString MessageLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

IModelMessages& ModelMessages()
{
    return GSink ? *GSink : GFallback;
}

IModelMessages* SetModelMessages(IModelMessages* sink)
{
    IModelMessages* previous = GSink;
    GSink = sink;
    return previous;
}

TRecordedMessages::TRecordedMessages() : FPrevious(SetModelMessages(this)) {}

TRecordedMessages::~TRecordedMessages()
{
    SetModelMessages(FPrevious);
}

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
