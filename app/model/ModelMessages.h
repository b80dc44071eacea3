#pragma once
// The one way bookkeeping code talks to the user: error and information boxes,
// Yes/No confirmations and the system beep. The program installs a sink that
// shows the real message box; tests install TRecordedMessages and script the
// answers. Without a sink, texts go to stderr and confirmations take their
// default answer, so nothing ever blocks.

#include <QString>
#include <QStringList>

#include <deque>

class IModelMessages {
public:
    virtual ~IModelMessages() = default;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowInfo(const QString& text) = 0;
    // Yes/No box; defaultYes picks the preselected button.
    virtual bool Confirm(const QString& text, bool defaultYes = true) = 0;
    virtual void Beep() = 0;
};

// Lines of one message, as the message box breaks them.
QString MessageLines(const QStringList& lines);

// The installed sink (the stderr fallback when none is).
IModelMessages& ModelMessages();
// Installs sink (nullptr restores the fallback) and returns the previous one
// (nullptr when that was the fallback). The caller keeps ownership.
IModelMessages* SetModelMessages(IModelMessages* sink);

// Records every call as one line: "error: <text>", "info: <text>",
// "confirm: <text>" and "beep". Confirm answers from the scripted queue, or
// with its default when the queue is empty. Installs itself for its lifetime.
class TRecordedMessages : public IModelMessages {
public:
    TRecordedMessages();
    ~TRecordedMessages() override;
    TRecordedMessages(const TRecordedMessages&) = delete;
    TRecordedMessages& operator=(const TRecordedMessages&) = delete;

    void ShowError(const QString& text) override;
    void ShowInfo(const QString& text) override;
    bool Confirm(const QString& text, bool defaultYes = true) override;
    void Beep() override;

    void Answer(bool yes) { FAnswers.push_back(yes); }
    const QStringList& Lines() const { return FLines; }
    // The recorded lines, then forgets them.
    QStringList Take();

private:
    QStringList FLines;
    std::deque<bool> FAnswers;
    IModelMessages* FPrevious;
};
